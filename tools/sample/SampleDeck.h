#pragma once
// TSampleDeck: draws values in fixed proportions. Each value is put into a deck as many times as
// its weight, the deck is shuffled and dealt, and a fresh shuffle follows when it runs out. So
// every value shows up once in each run of (sum of weights) draws, which a plain weighted draw
// cannot promise for a small catalogue.
#include "tools/sample/SampleRandom.h"

#include <utility>
#include <vector>

template <typename T> class TSampleDeck {
public:
    TSampleDeck(std::vector<std::pair<T, int>> weighted, TSampleRandom random) : random_(random) {
        for (const auto& [value, weight] : weighted)
            for (int i = 0; i < weight; ++i)
                cards_.push_back(value);
        next_ = cards_.size();
    }

    T Draw() {
        if (next_ == cards_.size()) {
            random_.Shuffle(cards_);
            next_ = 0;
        }
        return cards_[next_++];
    }

private:
    TSampleRandom random_;
    std::vector<T> cards_;
    std::size_t next_ = 0;
};
