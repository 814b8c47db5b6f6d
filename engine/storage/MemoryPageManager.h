#pragma once
// TZDBMemoryPageManager: pages that live only in the process (index pages of memory tables and
// the first pages of a temporary page manager). Pages are 4096 bytes, all of it data (no page
// header), numbered from 0; a freed number is handed out again, lowest first.
//
// Contract:
// - Storage is an array of page buffers grown 50 at a time, and a bit per number in use; a page
//   is read or written only while its number is in use ("Not released page is allocated").
// - The manager takes no lock: the owner's critical section serialises all callers (as for
//   every page manager).
#include "engine/base/ZDBMemoryManager.h"
#include "engine/storage/PageManager.h"

#include <memory>
#include <vector>

class TZDBMemoryPageManager : public TZDBPageManager {
public:
    static constexpr int32_t MemoryPageSize = 4096;
    static constexpr int32_t GrowthStep = 50;

    TZDBMemoryPageManager();

    // Numbers handed out so far: the highest page number used plus one.
    int32_t GetPageCount() override { return highestPage_ + 1; }
    void InternalAddPage(TZDBPage& page) override;
    // Clears the number's bit; the buffer is kept for the next page of that number.
    void InternalRemovePage(int32_t pageNo) override;
    void InternalReadPage(TZDBPage& page) override;
    void InternalWritePage(TZDBPage& page) override;

    bool InUse(int32_t pageNo) const;
    int32_t PagesInUse() const { return pagesInUse_; }
    int32_t Capacity() const { return static_cast<int32_t>(buffers_.size()); }

private:
    // The buffer of a page in use: `code` names the operation when it is not.
    uint8_t* BufferOf(int32_t pageNo, int32_t code) const;

    std::vector<std::unique_ptr<TZDBMemoryBuffer>> buffers_;
    std::vector<bool> inUse_;
    int32_t highestPage_ = -1;
    int32_t pagesInUse_ = 0;
    // No number below this is free.
    int32_t lowestFree_ = 0;
};
