#pragma once
// TZDBDatabaseFreeSpaceManager: which page number a new page gets, which pages are in use, and
// when the file grows or shrinks. The bookkeeping lives in the file, in map pages:
//   PFS page k  at k * PagesPerPFS, one bit per page (1 = used) for the PagesPerPFS pages from
//               its own number on; a new one has its own bit set.
//   EAM page k  at k * PagesPerEAM (+1 when that is a PFS page's number), two bits per extent:
//               3 = all pages used, 1 = some page free, 0 = never written; only the high bit is
//               consulted when searching.
// Page 0 is the first PFS page, page 1 the first EAM page, page 2 the first page handed out.
//
// Contract:
// - Every allocation and release runs under DatabaseLock with the header reloaded first, so
//   several processes can allocate from one file. Only PageCount and LastUsedPage of that fresh
//   header are changed and written back, also when the operation fails after the reload.
// - Map pages are never cached between operations (other processes change them) and never
//   enciphered; within one operation each is read once, checked for its type, and the changed
//   ones are written before the header and before the lock is released (also when the operation
//   fails after changing them).
// - A batch (AllocatePages, FreePages) is one operation: one lock, one header reload, each map
//   page read and written once, so a session adding thousands of pages does not pay a lock and
//   a few system calls per page.
// - The file grows by about a tenth (at least one extent) and shrinks only by whole growth
//   steps, so alternating allocate and free at the end does not resize it every time.
#include "engine/storage/DatabaseFront.h"

#include <cstdint>
#include <functional>
#include <vector>

class TZDBDatabaseFreeSpaceManager {
public:
    explicit TZDBDatabaseFreeSpaceManager(TZDBDatabaseFront& front);

    // A free page marked used, growing the file when none is free.
    int32_t AllocatePage();
    // `count` pages marked used, appended to `pages` in the order `count` AllocatePage calls would
    // give them. On failure nothing is appended (pages already marked stay unused by anybody).
    // `chosen`, when given, is told the pages (still under DatabaseLock) before any map page
    // marking them used is written, and may refuse them by raising.
    void AllocatePages(int32_t count, std::vector<int32_t>& pages,
                       const std::function<void(const std::vector<int32_t>&)>& chosen = {});
    void FreePage(int32_t pageNo);
    // FreePage for each number, under one lock; the tail is cut once at the end. A number that
    // is free already (or given twice) refuses the whole batch before anything is freed.
    void FreePages(const std::vector<int32_t>& pages);
    // FreePages for those of the numbers that name pages marked used; the others (free, map
    // pages, beyond the file) are passed over. For giving back the pages of a writer that died,
    // some of which it may never have marked.
    void FreeTakenPages(const std::vector<int32_t>& pages);

    bool IsMapPage(int64_t pageNo) const;
    // "Cannot delete PFS or EAM page. PageNo=%d" (30434) for a map page.
    void CheckNotMapPage(int32_t pageNo) const;
    // Pages the file grows by: 6 for an empty file, else max(PageCount div 10, ExtentSize).
    int32_t GrowthStep() const;

    int64_t PagesPerPFS() const { return pagesPerPFS_; }
    int64_t ExtentsPerEAM() const { return extentsPerEAM_; }
    int64_t PagesPerEAM() const { return pagesPerEAM_; }
    int64_t PFSPageNo(int64_t index) const { return index * pagesPerPFS_; }
    int64_t EAMPageNo(int64_t index) const;

    // While set, the record layer accepts record pages without checking their owner.
    bool RepairMode() const { return repairMode_; }
    void SetRepairMode(bool repairMode) { repairMode_ = repairMode; }

private:
    class TMapPages;

    int32_t FindFreePage(TMapPages& maps);
    int32_t ScanEAMPage(TMapPages& maps, int64_t index);
    int32_t GrowAndAllocate(TMapPages& maps);
    int32_t HighestUsedPage(TMapPages& maps);
    void ShrinkFreeTail(TMapPages& maps);
    void SetPageUsed(TMapPages& maps, int32_t pageNo, bool used);
    void SetPFSBit(TMapPages& maps, int32_t pageNo, bool used);
    // The PFS byte holding the page's bit (30430 for a number outside the file), and the bit.
    uint8_t& PFSByte(TMapPages& maps, int32_t pageNo, uint8_t& mask);
    void UpdateEAMEntry(TMapPages& maps, int32_t pageNo);
    bool IsPageUsed(TMapPages& maps, int64_t pageNo);

    TZDBDatabaseFront& front_;
    int64_t dataSize_;
    int64_t extentSize_;
    int64_t pagesPerPFS_;
    int64_t extentsPerEAM_;
    int64_t pagesPerEAM_;
    bool repairMode_ = false;
};
