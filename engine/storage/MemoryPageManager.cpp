#include "engine/storage/MemoryPageManager.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/Page.h"

#include <algorithm>
#include <cstring>

namespace {

[[noreturn]] void NotReleased(int32_t code) {
    throw EZDBException("Not released page is allocated", code);
}

} // namespace

TZDBMemoryPageManager::TZDBMemoryPageManager() : TZDBPageManager(MemoryPageSize, 0) {}

bool TZDBMemoryPageManager::InUse(int32_t pageNo) const {
    return pageNo >= 0 && pageNo < static_cast<int32_t>(inUse_.size()) && inUse_[pageNo];
}

void TZDBMemoryPageManager::InternalAddPage(TZDBPage& page) {
    while (lowestFree_ <= highestPage_ && inUse_[lowestFree_])
        ++lowestFree_;
    const int32_t pageNo = lowestFree_;
    if (pageNo >= Capacity()) {
        const int32_t capacity = std::max(Capacity() + GrowthStep, pageNo + 1);
        buffers_.resize(static_cast<size_t>(capacity));
        inUse_.resize(static_cast<size_t>(capacity), false);
    }
    // A reused buffer is cleared too: another session reading the number before the page is
    // first written must not see the bytes of the page freed before.
    if (buffers_[pageNo] == nullptr)
        buffers_[pageNo] = std::make_unique<TZDBMemoryBuffer>(MemoryPageSize, true);
    else
        std::memset(buffers_[pageNo]->Data(), 0, MemoryPageSize);
    page.PageNo = pageNo;
    page.AllocateBuffer();
    inUse_[pageNo] = true;
    ++pagesInUse_;
    highestPage_ = std::max(highestPage_, pageNo);
    lowestFree_ = pageNo + 1;
}

void TZDBMemoryPageManager::InternalRemovePage(int32_t pageNo) {
    if (!InUse(pageNo)) return;
    inUse_[pageNo] = false;
    --pagesInUse_;
    lowestFree_ = std::min(lowestFree_, pageNo);
}

uint8_t* TZDBMemoryPageManager::BufferOf(int32_t pageNo, int32_t code) const {
    if (!InUse(pageNo)) NotReleased(code);
    return buffers_[pageNo]->Data();
}

void TZDBMemoryPageManager::InternalReadPage(TZDBPage& page) {
    const uint8_t* stored = BufferOf(page.PageNo, 10392);
    page.ReserveBuffer();
    std::memcpy(page.Buffer(), stored, MemoryPageSize);
}

void TZDBMemoryPageManager::InternalWritePage(TZDBPage& page) {
    std::memcpy(BufferOf(page.PageNo, 10393), page.Buffer(), MemoryPageSize);
}
