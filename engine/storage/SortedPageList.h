#pragma once
// TZDBSortedPageList: the pages of one list (the shared cache or a session's dirty pages), kept in
// ascending page-number order for binary search, with a per-page access stamp for eviction.
//
// The list owns its pages: Add takes a page over, Delete hands it back (dropping the result frees
// it), Clear frees all. Every Add and Touch draws the next value of a 64-bit counter as the page's
// access stamp, so a smaller stamp means used longer ago.
//
// Capacity grows by a step (1000 at first, doubling up to 10000 per growth) and is cut back to the
// count when the spare room exceeds the shrink step (same progression), so large transactions do
// not reallocate per page.
#include "engine/storage/Page.h"

#include <cstdint>
#include <memory>

class TZDBSortedPageList {
public:
    TZDBSortedPageList() = default;
    TZDBSortedPageList(const TZDBSortedPageList &) = delete;
    TZDBSortedPageList &operator=(const TZDBSortedPageList &) = delete;

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    // The page at index (0 <= index < Count), in page-number order.
    TZDBPage *Items(int32_t index) const { return entries_[index].Page.get(); }

    TZDBPage *Add(std::unique_ptr<TZDBPage> page);
    // "TSortedPageList.Delete - no elements in array!" (20165) on an empty list,
    // "TSortedPageList.Delete - element not found, key = %d, itemCount = %d" (20166) when missing.
    std::unique_ptr<TZDBPage> Delete(int32_t pageNo);
    TZDBPage *Find(int32_t pageNo) const;
    int32_t IndexOf(int32_t pageNo) const;
    // Marks the page as just used; "Page not found" (20167) when it is not in the list.
    void Touch(const TZDBPage *page);
    // The least recently used page, or null when empty; starts an age-order walk.
    TZDBPage *OldestPage();
    // The next page of the walk (the least recently used one among those used after the page the
    // walk returned last), or null at the end.
    TZDBPage *NextOlderPage();
    // Frees every page; the arrays are kept.
    void Clear();

private:
    struct TEntry {
        std::unique_ptr<TZDBPage> Page;
        uint64_t Stamp = 0;
    };

    // Position of pageNo, or where it would be inserted.
    int32_t LowerBound(int32_t pageNo) const;
    void Reallocate(int32_t capacity);
    void GrowFor(int32_t count);
    void ShrinkIfSpare();

    static constexpr int32_t InitialStep = 1000;
    static constexpr int32_t MaxStep = 10000;

    std::unique_ptr<int32_t[]> numbers_;
    std::unique_ptr<TEntry[]> entries_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t growStep_ = InitialStep;
    int32_t shrinkStep_ = InitialStep;
    uint64_t accessCounter_ = 0;
    uint64_t threshold_ = 0;
};
