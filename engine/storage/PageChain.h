#pragma once
// TZDBPageChain: the bookkeeping of one walk along a chain of pages linked through NextPage, as
// read from a file that may be damaged. Every step is checked: the successor must be a page
// number, must not have been visited on this walk (a cycle), and the walk must not grow longer
// than the chain may be. A failed check raises "Invalid internal file page chain. StartPageNo=%d,
// PageNo=%d" (30454) naming the page whose link is wrong.
#include <cstdint>
#include <limits>
#include <unordered_set>

class TZDBPageChain {
public:
    // `maxPages`: the most pages the chain may have (its file size decides).
    explicit TZDBPageChain(int32_t startPage,
                           int32_t maxPages = std::numeric_limits<int32_t>::max());

    // Moves from the current page to `next`; returns `next`.
    int32_t Step(int32_t next);
    int32_t Current() const { return current_; }
    int32_t Length() const { return length_; }

    // The same error for a chain found broken in another way (it ends too early).
    [[noreturn]] static void Broken(int32_t startPage, int32_t pageNo);

private:
    int32_t start_;
    int32_t current_;
    int32_t length_ = 1;
    int32_t maxPages_;
    std::unordered_set<int32_t> visited_;
};
