#include "engine/storage/SortedPageList.h"

#include "engine/base/ZDBException.h"

#include <algorithm>
#include <limits>

int32_t TZDBSortedPageList::LowerBound(int32_t pageNo) const {
    return static_cast<int32_t>(std::lower_bound(numbers_.get(), numbers_.get() + count_, pageNo) -
                                numbers_.get());
}

int32_t TZDBSortedPageList::IndexOf(int32_t pageNo) const {
    const int32_t at = LowerBound(pageNo);
    return at < count_ && numbers_[at] == pageNo ? at : -1;
}

TZDBPage *TZDBSortedPageList::Find(int32_t pageNo) const {
    const int32_t at = IndexOf(pageNo);
    return at < 0 ? nullptr : entries_[at].Page.get();
}

void TZDBSortedPageList::Reallocate(int32_t capacity) {
    if (capacity == 0) {
        numbers_.reset();
        entries_.reset();
        capacity_ = 0;
        return;
    }
    auto numbers = std::make_unique<int32_t[]>(static_cast<size_t>(capacity));
    auto entries = std::make_unique<TEntry[]>(static_cast<size_t>(capacity));
    std::copy(numbers_.get(), numbers_.get() + count_, numbers.get());
    std::move(entries_.get(), entries_.get() + count_, entries.get());
    numbers_ = std::move(numbers);
    entries_ = std::move(entries);
    capacity_ = capacity;
}

void TZDBSortedPageList::GrowFor(int32_t count) {
    if (count <= capacity_) return;
    growStep_ = std::min(growStep_ * 2, MaxStep);
    Reallocate(std::max(capacity_ + growStep_, count));
}

void TZDBSortedPageList::ShrinkIfSpare() {
    if (count_ == 0) {
        Reallocate(0);
        return;
    }
    if (capacity_ - count_ <= shrinkStep_) return;
    shrinkStep_ = std::min(shrinkStep_ * 2, MaxStep);
    Reallocate(count_);
}

TZDBPage *TZDBSortedPageList::Add(std::unique_ptr<TZDBPage> page) {
    GrowFor(count_ + 1);
    const int32_t at = LowerBound(page->PageNo);
    std::copy_backward(numbers_.get() + at, numbers_.get() + count_, numbers_.get() + count_ + 1);
    std::move_backward(entries_.get() + at, entries_.get() + count_, entries_.get() + count_ + 1);
    numbers_[at] = page->PageNo;
    entries_[at].Page = std::move(page);
    entries_[at].Stamp = ++accessCounter_;
    ++count_;
    return entries_[at].Page.get();
}

std::unique_ptr<TZDBPage> TZDBSortedPageList::Delete(int32_t pageNo) {
    if (count_ == 0) throw EZDBException("TSortedPageList.Delete - no elements in array!", 20165);
    const int32_t at = IndexOf(pageNo);
    if (at < 0)
        throw EZDBException(20166,
                            "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                            {pageNo, count_});
    std::unique_ptr<TZDBPage> page = std::move(entries_[at].Page);
    std::copy(numbers_.get() + at + 1, numbers_.get() + count_, numbers_.get() + at);
    std::move(entries_.get() + at + 1, entries_.get() + count_, entries_.get() + at);
    --count_;
    ShrinkIfSpare();
    return page;
}

void TZDBSortedPageList::Touch(const TZDBPage *page) {
    const int32_t at = IndexOf(page->PageNo);
    if (at < 0 || entries_[at].Page.get() != page) throw EZDBException("Page not found", 20167);
    entries_[at].Stamp = ++accessCounter_;
}

TZDBPage *TZDBSortedPageList::OldestPage() {
    threshold_ = 0;
    return NextOlderPage();
}

TZDBPage *TZDBSortedPageList::NextOlderPage() {
    int32_t best = -1;
    uint64_t bestStamp = std::numeric_limits<uint64_t>::max();
    for (int32_t i = 0; i < count_; ++i) {
        const uint64_t stamp = entries_[i].Stamp;
        if (stamp > threshold_ && stamp < bestStamp) {
            best = i;
            bestStamp = stamp;
        }
    }
    if (best < 0) return nullptr;
    threshold_ = bestStamp;
    return entries_[best].Page.get();
}

void TZDBSortedPageList::Clear() {
    for (int32_t i = 0; i < count_; ++i)
        entries_[i].Page.reset();
    count_ = 0;
}
