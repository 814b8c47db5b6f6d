/*
 * Holds a list's pages in two orders at once: parallel arrays sorted by page number, searched by
 * LowerBound, and a doubly linked age list threaded through the pages. Add grows the arrays before
 * opening a gap, and Delete may shrink them after closing one; both keep the two orders in step.
 * The entries sit in a window starting at head_, and OpenGap and Delete shift whichever side of it
 * is shorter.
 */
#include "engine/storage/SortedPageList.h"

#include "engine/base/ZDBException.h"

#include <algorithm>
#include <cstring>

TZDBSortedPageList::~TZDBSortedPageList() {
    Clear();
}

int32_t TZDBSortedPageList::LowerBound(int32_t pageNo) const {
    // Without branches on the comparisons: the cache is searched for every page request, and
    // the outcome of each step is a coin toss the processor cannot predict.
    const int32_t* first = numbers_.get() + head_;
    if (count_ == 0) return 0;
    const int32_t* base = first;
    int32_t length = count_;
    // Each step moves base forward by half the remaining length when the entry there is below
    // pageNo. Example: numbers 3, 5, 8 and pageNo 6: 5 < 6 moves base to 5, length 2; 8 is not
    // below 6, length 1; the result is 1 + 1 = 2, the slot of 8.
    while (length > 1) {
        const int32_t half = length / 2;
        base = base[half] < pageNo ? base + half : base;
        length -= half;
    }
    return static_cast<int32_t>(base - first) + (*base < pageNo ? 1 : 0);
}

int32_t TZDBSortedPageList::IndexOf(int32_t pageNo) const {
    const int32_t at = LowerBound(pageNo);
    return at < count_ && numbers_[head_ + at] == pageNo ? at : -1;
}

TZDBPage* TZDBSortedPageList::Find(int32_t pageNo) const {
    // A scan asks for the page it used last once per record: no search for that one.
    if (newest_ != nullptr && newest_->PageNo == pageNo) return newest_;
    const int32_t at = IndexOf(pageNo);
    return at < 0 ? nullptr : pages_[head_ + at];
}

void TZDBSortedPageList::Reallocate(int32_t capacity) {
    if (capacity == 0) {
        numbers_.reset();
        pages_.reset();
        capacity_ = 0;
        head_ = 0;
        return;
    }
    // Only the window is ever read: the spare room is left uninitialised, since a list emptied
    // by every commit grows again right after it.
    auto numbers = std::make_unique_for_overwrite<int32_t[]>(static_cast<size_t>(capacity));
    auto pages = std::make_unique_for_overwrite<TZDBPage*[]>(static_cast<size_t>(capacity));
    std::copy(numbers_.get() + head_, numbers_.get() + head_ + count_, numbers.get());
    std::copy(pages_.get() + head_, pages_.get() + head_ + count_, pages.get());
    numbers_ = std::move(numbers);
    pages_ = std::move(pages);
    capacity_ = capacity;
    head_ = 0;
}

void TZDBSortedPageList::MoveWindow(int32_t head) {
    if (head == head_) return;
    // The two windows may overlap either way.
    std::memmove(numbers_.get() + head, numbers_.get() + head_, sizeof(int32_t) * count_);
    std::memmove(pages_.get() + head, pages_.get() + head_, sizeof(TZDBPage*) * count_);
    head_ = head;
}

int32_t TZDBSortedPageList::OpenGap(int32_t at) {
    // The part before the gap moves down, or the part after it moves up, whichever is shorter.
    const bool moveFront = at < count_ - at;
    // GrowFor has left at least one spare slot, so when the window touches the end being shifted
    // into, the whole window moves to the other end. Example: capacity 8, count 5, head_ 0, at 1:
    // the window moves to slot 3, entry 0 goes to slot 2, and the gap is slot 3.
    if (moveFront && head_ == 0) MoveWindow(capacity_ - count_);
    if (!moveFront && head_ + count_ == capacity_) MoveWindow(0);
    int32_t* numbers = numbers_.get() + head_;
    TZDBPage** pages = pages_.get() + head_;
    if (moveFront) {
        std::copy(numbers, numbers + at, numbers - 1);
        std::copy(pages, pages + at, pages - 1);
        --head_;
    } else {
        std::copy_backward(numbers + at, numbers + count_, numbers + count_ + 1);
        std::copy_backward(pages + at, pages + count_, pages + count_ + 1);
    }
    // count_ is still the old count here; Add raises it only after filling the slot.
    return head_ + at;
}

void TZDBSortedPageList::GrowFor(int32_t count) {
    if (count <= capacity_) return;
    // The step doubles before it is added, up to MaxStep. Example: capacity 6000 with step 4000
    // grows to 6000 + 8000 = 14000.
    growStep_ = std::min(growStep_ * 2, MaxStep);
    Reallocate(std::max(capacity_ + growStep_, count));
}

void TZDBSortedPageList::ShrinkIfSpare() {
    if (count_ == 0) {
        Reallocate(0);
        return;
    }
    // Example: capacity 2000 and count 900 leave 1100 spare, which is over a step of 1000, so the
    // step becomes 2000 and the arrays are cut to 900, leaving the next Add to grow them.
    if (capacity_ - count_ <= shrinkStep_) return;
    shrinkStep_ = std::min(shrinkStep_ * 2, MaxStep);
    Reallocate(count_);
}

TZDBPage* TZDBSortedPageList::Add(std::unique_ptr<TZDBPage> page) {
    GrowFor(count_ + 1);
    // A page whose number is already present goes in before the existing one; nothing rejects it.
    const int32_t slot = OpenGap(LowerBound(page->PageNo));
    numbers_[slot] = page->PageNo;
    pages_[slot] = page.release();
    pages_[slot]->heldBy_ = this;
    LinkNewest(pages_[slot]);
    ++count_;
    return pages_[slot];
}

std::unique_ptr<TZDBPage> TZDBSortedPageList::Delete(int32_t pageNo) {
    if (count_ == 0) throw EZDBException("TSortedPageList.Delete - no elements in array!", 20165);
    const int32_t at = IndexOf(pageNo);
    if (at < 0)
        throw EZDBException(20166,
                            "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                            {pageNo, count_});
    // Ownership moves to the result before the slot is overwritten.
    std::unique_ptr<TZDBPage> page(pages_[head_ + at]);
    Unlink(page.get());
    page->heldBy_ = nullptr;
    // The shorter part closes the gap.
    int32_t* numbers = numbers_.get() + head_;
    TZDBPage** pages = pages_.get() + head_;
    if (at < count_ - 1 - at) {
        std::copy_backward(numbers, numbers + at, numbers + at + 1);
        std::copy_backward(pages, pages + at, pages + at + 1);
        ++head_;
    } else {
        std::copy(numbers + at + 1, numbers + count_, numbers + at);
        std::copy(pages + at + 1, pages + count_, pages + at);
    }
    --count_;
    ShrinkIfSpare();
    return page;
}

void TZDBSortedPageList::LinkNewest(TZDBPage* page) {
    page->older_ = newest_;
    page->newer_ = nullptr;
    (newest_ != nullptr ? newest_->newer_ : oldest_) = page;
    newest_ = page;
}

void TZDBSortedPageList::Unlink(TZDBPage* page) {
    // Moving walkNext_ off a page before unlinking it lets a walk continue after its current page
    // is deleted or touched.
    if (walkNext_ == page) walkNext_ = page->newer_;
    (page->older_ != nullptr ? page->older_->newer_ : oldest_) = page->newer_;
    (page->newer_ != nullptr ? page->newer_->older_ : newest_) = page->older_;
    page->older_ = page->newer_ = nullptr;
}

void TZDBSortedPageList::Touch(TZDBPage* page) {
    if (page->heldBy_ != this) throw EZDBException("Page not found", 20167);
    Unlink(page);
    LinkNewest(page);
}

TZDBPage* TZDBSortedPageList::OldestPage() {
    walkNext_ = oldest_;
    return NextOlderPage();
}

TZDBPage* TZDBSortedPageList::NextOlderPage() {
    TZDBPage* page = walkNext_;
    if (page != nullptr) walkNext_ = page->newer_;
    return page;
}

void TZDBSortedPageList::Clear() {
    // Capacity and the grow and shrink steps are kept.
    for (int32_t i = 0; i < count_; ++i)
        delete pages_[head_ + i];
    count_ = 0;
    head_ = 0;
    oldest_ = newest_ = walkNext_ = nullptr;
}
