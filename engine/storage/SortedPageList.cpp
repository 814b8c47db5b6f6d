#include "engine/storage/SortedPageList.h"

#include "engine/base/ZDBException.h"

#include <algorithm>

TZDBSortedPageList::~TZDBSortedPageList() {
    Clear();
}

int32_t TZDBSortedPageList::LowerBound(int32_t pageNo) const {
    return static_cast<int32_t>(std::lower_bound(numbers_.get(), numbers_.get() + count_, pageNo) -
                                numbers_.get());
}

int32_t TZDBSortedPageList::IndexOf(int32_t pageNo) const {
    const int32_t at = LowerBound(pageNo);
    return at < count_ && numbers_[at] == pageNo ? at : -1;
}

TZDBPage* TZDBSortedPageList::Find(int32_t pageNo) const {
    const int32_t at = IndexOf(pageNo);
    return at < 0 ? nullptr : pages_[at];
}

void TZDBSortedPageList::Reallocate(int32_t capacity) {
    if (capacity == 0) {
        numbers_.reset();
        pages_.reset();
        capacity_ = 0;
        return;
    }
    auto numbers = std::make_unique<int32_t[]>(static_cast<size_t>(capacity));
    auto pages = std::make_unique<TZDBPage*[]>(static_cast<size_t>(capacity));
    std::copy(numbers_.get(), numbers_.get() + count_, numbers.get());
    std::copy(pages_.get(), pages_.get() + count_, pages.get());
    numbers_ = std::move(numbers);
    pages_ = std::move(pages);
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

TZDBPage* TZDBSortedPageList::Add(std::unique_ptr<TZDBPage> page) {
    GrowFor(count_ + 1);
    const int32_t at = LowerBound(page->PageNo);
    std::copy_backward(numbers_.get() + at, numbers_.get() + count_, numbers_.get() + count_ + 1);
    std::copy_backward(pages_.get() + at, pages_.get() + count_, pages_.get() + count_ + 1);
    numbers_[at] = page->PageNo;
    pages_[at] = page.release();
    LinkNewest(pages_[at]);
    ++count_;
    return pages_[at];
}

std::unique_ptr<TZDBPage> TZDBSortedPageList::Delete(int32_t pageNo) {
    if (count_ == 0) throw EZDBException("TSortedPageList.Delete - no elements in array!", 20165);
    const int32_t at = IndexOf(pageNo);
    if (at < 0)
        throw EZDBException(20166,
                            "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                            {pageNo, count_});
    std::unique_ptr<TZDBPage> page(pages_[at]);
    Unlink(page.get());
    std::copy(numbers_.get() + at + 1, numbers_.get() + count_, numbers_.get() + at);
    std::copy(pages_.get() + at + 1, pages_.get() + count_, pages_.get() + at);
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
    if (walkNext_ == page) walkNext_ = page->newer_;
    (page->older_ != nullptr ? page->older_->newer_ : oldest_) = page->newer_;
    (page->newer_ != nullptr ? page->newer_->older_ : newest_) = page->older_;
    page->older_ = page->newer_ = nullptr;
}

void TZDBSortedPageList::Touch(TZDBPage* page) {
    const int32_t at = IndexOf(page->PageNo);
    if (at < 0 || pages_[at] != page) throw EZDBException("Page not found", 20167);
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
    for (int32_t i = 0; i < count_; ++i)
        delete pages_[i];
    count_ = 0;
    oldest_ = newest_ = walkNext_ = nullptr;
}
