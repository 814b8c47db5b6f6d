#pragma once
// TSampleRandom: the generator's only source of chance. A SplitMix64 sequence with its own range
// helpers, so a seed gives the same catalogue on every compiler and library (the standard
// distributions are free to differ between implementations).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class TSampleRandom {
public:
    explicit TSampleRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // A value in [0, bound); bound > 0. The multiply-shift keeps the bias below 2^-32.
    std::uint32_t Below(std::uint32_t bound) {
        return static_cast<std::uint32_t>(((Next() >> 32) * bound) >> 32);
    }

    // A value in [low, high].
    int Between(int low, int high) {
        return low + static_cast<int>(Below(static_cast<std::uint32_t>(high - low + 1)));
    }

    // A value in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

    double Between(double low, double high) { return low + (high - low) * Unit(); }

    bool Chance(double probability) { return Unit() < probability; }

    template <typename T> const T& Pick(const std::vector<T>& items) {
        return items[Below(static_cast<std::uint32_t>(items.size()))];
    }

    // An independent sequence for one part of the work, so that changing how much one part
    // draws does not shift what the others get.
    TSampleRandom Fork(std::uint64_t salt) {
        return TSampleRandom(Next() ^ (salt * 0xD6E8FEB86659FD93ULL));
    }

    template <typename T> void Shuffle(std::vector<T>& items) {
        for (std::size_t i = items.size(); i > 1; --i)
            std::iter_swap(items.begin() + (i - 1),
                           items.begin() + Below(static_cast<std::uint32_t>(i)));
    }

private:
    std::uint64_t state_;
};
