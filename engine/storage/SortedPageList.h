#pragma once
// TZDBSortedPageList: the pages of one list (the shared cache or a session's dirty pages), kept in
// ascending page-number order for binary search, and in the order of their last use for eviction.
//
// The list owns its pages: Add takes a page over, Delete hands it back (dropping the result frees
// it), Clear frees all. Add and Touch make a page the most recently used; the age order is a
// doubly linked list through the pages, so finding the least recently used page does not scan.
//
// Capacity grows by a step (1000 at first, doubling up to 10000 per growth) and is cut back to the
// count when the spare room exceeds the shrink step (same progression), so large transactions do
// not reallocate per page. The entries occupy a window of the arrays with spare room on both
// sides: an insert or delete moves the shorter part of the window, so the cache's usual pattern
// (the oldest, low numbers leave while new, high numbers come) moves almost nothing.
#include "engine/storage/Page.h"

#include <cstdint>
#include <memory>

class TZDBSortedPageList {
public:
    TZDBSortedPageList() = default;
    ~TZDBSortedPageList();
    TZDBSortedPageList(const TZDBSortedPageList&) = delete;
    TZDBSortedPageList& operator=(const TZDBSortedPageList&) = delete;

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    // The page at index (0 <= index < Count), in page-number order.
    TZDBPage* Items(int32_t index) const { return pages_[head_ + index]; }

    TZDBPage* Add(std::unique_ptr<TZDBPage> page);
    // "TSortedPageList.Delete - no elements in array!" (20165) on an empty list,
    // "TSortedPageList.Delete - element not found, key = %d, itemCount = %d" (20166) when missing.
    std::unique_ptr<TZDBPage> Delete(int32_t pageNo);
    TZDBPage* Find(int32_t pageNo) const;
    int32_t IndexOf(int32_t pageNo) const;
    // Marks the page as just used; "Page not found" (20167) when it is not in the list.
    void Touch(TZDBPage* page);
    // The least recently used page, or null when empty; starts an age-order walk.
    TZDBPage* OldestPage();
    // The page used next after the one the walk returned last, or null at the end. Pages deleted
    // during the walk are skipped; a page touched during the walk comes again at its end.
    TZDBPage* NextOlderPage();
    // Frees every page; the arrays are kept.
    void Clear();

private:
    // Position of pageNo, or where it would be inserted.
    int32_t LowerBound(int32_t pageNo) const;
    void Reallocate(int32_t capacity);
    // Moves the window to one end of the arrays, leaving all spare room at the other.
    void MoveWindow(int32_t head);
    // Opens a gap before relative index `at` and returns the gap's absolute index.
    int32_t OpenGap(int32_t at);
    void GrowFor(int32_t count);
    void ShrinkIfSpare();
    void LinkNewest(TZDBPage* page);
    void Unlink(TZDBPage* page);

    static constexpr int32_t InitialStep = 1000;
    static constexpr int32_t MaxStep = 10000;

    // Parallel arrays, so inserting and deleting move memory in one go. The pages are owned:
    // freed by Clear, the destructor, or whoever takes them from Delete.
    std::unique_ptr<int32_t[]> numbers_;
    std::unique_ptr<TZDBPage*[]> pages_;
    // The entries are numbers_[head_ .. head_ + count_ - 1] (and the same slots of pages_).
    int32_t head_ = 0;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t growStep_ = InitialStep;
    int32_t shrinkStep_ = InitialStep;
    TZDBPage* oldest_ = nullptr;
    TZDBPage* newest_ = nullptr;
    // The page the age-order walk returns next.
    TZDBPage* walkNext_ = nullptr;
};
