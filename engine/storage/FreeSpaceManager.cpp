#include "engine/storage/FreeSpaceManager.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/DatabaseLockGuard.h"
#include "engine/storage/PageHeader.h"
#include "engine/storage/PageType.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kMapPageWriteCode = 10469;

[[noreturn]] void CannotAddress(int64_t pageNo, int32_t pageCount, int32_t nativeError) {
    throw EZDBException(nativeError, "Page: %d cannot be addressed. TotalPageCount=%d",
                        {pageNo, pageCount});
}

// Writes PageCount and LastUsedPage back when an operation changed them, also when it fails.
class THeaderUpdate {
public:
    explicit THeaderUpdate(TZDBDatabaseFront& front)
        : front_(front), pageCount_(front.Header().PageCount),
          lastUsedPage_(front.Header().LastUsedPage) {}
    ~THeaderUpdate() {
        if (done_) return;
        try {
            WriteIfChanged();
        } catch (...) {
            // The operation's own error is the one reported.
        }
    }
    THeaderUpdate(const THeaderUpdate&) = delete;
    THeaderUpdate& operator=(const THeaderUpdate&) = delete;

    void Write() {
        done_ = true;
        WriteIfChanged();
    }

private:
    void WriteIfChanged() {
        const TZDBDatabaseHeader& h = front_.Header();
        if (h.PageCount != pageCount_ || h.LastUsedPage != lastUsedPage_) front_.WriteHeader();
    }

    TZDBDatabaseFront& front_;
    int32_t pageCount_;
    int32_t lastUsedPage_;
    bool done_ = false;
};

} // namespace

// The map pages one operation has read: each is read and type-checked once, and the changed ones
// are written by Flush, or at the latest when the operation ends (also by an error: the header
// written after them must not name map pages that never reached the file).
class TZDBDatabaseFreeSpaceManager::TMapPages {
public:
    explicit TMapPages(TZDBDatabaseFront& front) : front_(front) {}
    ~TMapPages() {
        try {
            Flush();
        } catch (...) {
            // The operation's own error is the one reported.
        }
    }
    TMapPages(const TMapPages&) = delete;
    TMapPages& operator=(const TMapPages&) = delete;

    // The data part of a map page; its type is checked against `type` with the caller's code.
    uint8_t* Read(int64_t pageNo, uint16_t type, int32_t nativeError) {
        return Load(pageNo, type, nativeError).Data();
    }

    // Index of the first data byte of the page that is not 0xFF (all bits set), or the data size.
    // Bytes before it were found full earlier in this operation and stay full until Changed
    // says otherwise, so a batch does not rescan them for every page.
    int64_t FirstNotFull(int64_t pageNo, uint16_t type, int32_t nativeError) {
        TMapPage& page = Load(pageNo, type, nativeError);
        const uint8_t* data = page.Data();
        const int64_t size = static_cast<int64_t>(page.Bytes.size()) - TZDBPageHeader::Size;
        while (page.FullBytes < size && data[page.FullBytes] == 0xFF)
            ++page.FullBytes;
        return page.FullBytes;
    }

    // A new map page, not read from disk: the type, data byte 0 = 1.
    void Create(int64_t pageNo, uint16_t type) {
        TMapPage* page = Find(pageNo);
        if (page == nullptr) page = &Add(pageNo);
        std::fill(page->Bytes.begin(), page->Bytes.end(), 0);
        TZDBPageHeader header(page->Bytes.data());
        header.Init();
        header.SetPageType(type);
        page->Data()[0] = 1;
        page->FullBytes = 0;
        page->Dirty = true;
    }

    // Data byte `index` of a page returned by Read was changed.
    void Changed(int64_t pageNo, int64_t index) {
        TMapPage* page = Find(pageNo);
        page->Dirty = true;
        if (page->Data()[index] != 0xFF) page->FullBytes = std::min(page->FullBytes, index);
    }

    void Flush() {
        for (TMapPage& page : pages_) {
            if (!page.Dirty) continue;
            front_.File().WriteStrict(page.Bytes.data(), kMapPageWriteCode,
                                      front_.PageOffset(static_cast<int32_t>(page.PageNo)),
                                      static_cast<uint32_t>(page.Bytes.size()));
            page.Dirty = false;
        }
    }

private:
    struct TMapPage {
        int64_t PageNo;
        std::vector<uint8_t> Bytes;
        int64_t FullBytes = 0;
        bool Dirty = false;
        uint8_t* Data() { return Bytes.data() + TZDBPageHeader::Size; }
    };

    TMapPage& Load(int64_t pageNo, uint16_t type, int32_t nativeError) {
        if (TMapPage* page = Find(pageNo)) return *page;
        const int32_t pageCount = front_.Header().PageCount;
        if (pageNo < 0 || pageNo >= pageCount) CannotAddress(pageNo, pageCount, nativeError);
        TMapPage& page = Add(pageNo);
        try {
            front_.File().ReadStrict(page.Bytes.data(), nativeError,
                                     front_.PageOffset(static_cast<int32_t>(pageNo)),
                                     static_cast<uint32_t>(page.Bytes.size()));
            CheckPageType(TZDBPageHeader(page.Bytes.data()).PageType(), type, nativeError);
        } catch (...) {
            pages_.pop_back();
            throw;
        }
        return page;
    }
    TMapPage* Find(int64_t pageNo) {
        for (TMapPage& page : pages_)
            if (page.PageNo == pageNo) return &page;
        return nullptr;
    }
    TMapPage& Add(int64_t pageNo) {
        pages_.push_back({pageNo, std::vector<uint8_t>(front_.PageSize())});
        return pages_.back();
    }

    TZDBDatabaseFront& front_;
    // A deque: references handed out stay valid while more pages are added.
    std::deque<TMapPage> pages_;
};

TZDBDatabaseFreeSpaceManager::TZDBDatabaseFreeSpaceManager(TZDBDatabaseFront& front)
    : front_(front), dataSize_(front.PageDataSize()), extentSize_(front.Header().ExtentSize),
      pagesPerPFS_(dataSize_ * 8), extentsPerEAM_(dataSize_ * 4),
      pagesPerEAM_(extentsPerEAM_ * extentSize_) {}

int64_t TZDBDatabaseFreeSpaceManager::EAMPageNo(int64_t index) const {
    const int64_t pageNo = index * pagesPerEAM_;
    return pageNo % pagesPerPFS_ == 0 ? pageNo + 1 : pageNo;
}

bool TZDBDatabaseFreeSpaceManager::IsMapPage(int64_t pageNo) const {
    // Asked for every page request: two 32-bit divisions where the numbers allow, not four
    // 64-bit ones. n is a map page when it is a PFS page, an EAM page's slot, or the page after
    // a slot that is also a PFS page's.
    constexpr int64_t kMax32 = std::numeric_limits<uint32_t>::max();
    if (pageNo >= 1 && pageNo <= kMax32 && pagesPerEAM_ <= kMax32) {
        const uint32_t n = static_cast<uint32_t>(pageNo);
        const uint32_t inPFS = n % static_cast<uint32_t>(pagesPerPFS_);
        const uint32_t inEAM = n % static_cast<uint32_t>(pagesPerEAM_);
        return inPFS == 0 || inEAM == 0 || (inPFS == 1 && inEAM == 1);
    }
    return pageNo % pagesPerPFS_ == 0 || pageNo % pagesPerEAM_ == 0 ||
           ((pageNo - 1) % pagesPerPFS_ == 0 && (pageNo - 1) % pagesPerEAM_ == 0);
}

void TZDBDatabaseFreeSpaceManager::CheckNotMapPage(int32_t pageNo) const {
    if (IsMapPage(pageNo))
        throw EZDBException(30434, "Cannot delete PFS or EAM page. PageNo=%d", {pageNo});
}

int32_t TZDBDatabaseFreeSpaceManager::GrowthStep() const {
    const int32_t pageCount = front_.Header().PageCount;
    if (pageCount == 0) return 6;
    return std::max<int32_t>(pageCount / 10, static_cast<int32_t>(extentSize_));
}

int32_t TZDBDatabaseFreeSpaceManager::AllocatePage() {
    std::vector<int32_t> pages;
    AllocatePages(1, pages);
    return pages.front();
}

void TZDBDatabaseFreeSpaceManager::AllocatePages(
    int32_t count, std::vector<int32_t>& pages,
    const std::function<void(const std::vector<int32_t>&)>& chosen) {
    const size_t before = pages.size();
    TZDBDatabaseLockGuard lock(front_, 20231);
    front_.ReadHeader();
    // Declared in this order so that on an error the map pages are written before the header.
    THeaderUpdate update(front_);
    TMapPages maps(front_);
    try {
        TZDBDatabaseHeader& h = front_.Header();
        for (int32_t i = 0; i < count; ++i) {
            int32_t result = FindFreePage(maps);
            if (result < 0) result = GrowAndAllocate(maps);
            h.LastUsedPage = std::max(h.LastUsedPage, result);
            pages.push_back(result);
        }
        if (chosen)
            chosen(
                std::vector<int32_t>(pages.begin() + static_cast<ptrdiff_t>(before), pages.end()));
        maps.Flush();
        update.Write();
    } catch (...) {
        // Whatever reached the file is lost to free space, never handed out twice.
        pages.resize(before);
        throw;
    }
}

void TZDBDatabaseFreeSpaceManager::FreePage(int32_t pageNo) {
    FreePages({pageNo});
}

void TZDBDatabaseFreeSpaceManager::FreePages(const std::vector<int32_t>& pages) {
    for (int32_t pageNo : pages)
        CheckNotMapPage(pageNo);
    TZDBDatabaseLockGuard lock(front_, 20232);
    front_.ReadHeader();
    THeaderUpdate update(front_);
    TMapPages maps(front_);
    // Every number is checked before the first is freed, so a refused batch frees nothing.
    std::vector<int32_t> sorted = pages;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
        uint8_t mask = 0;
        const bool used = PFSByte(maps, sorted[i], mask) & mask;
        if (!used || (i > 0 && sorted[i - 1] == sorted[i]))
            throw EZDBException(30427, "Page: %d already free", {sorted[i]});
    }
    for (int32_t pageNo : pages)
        SetPageUsed(maps, pageNo, false);
    ShrinkFreeTail(maps);
    maps.Flush();
    update.Write();
}

void TZDBDatabaseFreeSpaceManager::FreeTakenPages(const std::vector<int32_t>& pages) {
    TZDBDatabaseLockGuard lock(front_, 20232);
    front_.ReadHeader();
    std::vector<int32_t> taken;
    {
        TMapPages maps(front_);
        std::vector<int32_t> sorted = pages;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        for (int32_t pageNo : sorted) {
            if (pageNo < 0 || pageNo >= front_.Header().PageCount || IsMapPage(pageNo)) continue;
            uint8_t mask = 0;
            if (PFSByte(maps, pageNo, mask) & mask) taken.push_back(pageNo);
        }
    }
    if (!taken.empty()) FreePages(taken);
}

void TZDBDatabaseFreeSpaceManager::ShrinkFreeTail(TMapPages& maps) {
    TZDBDatabaseHeader& h = front_.Header();
    h.LastUsedPage = HighestUsedPage(maps);
    const int32_t tail = h.PageCount - h.LastUsedPage - 1;
    const int32_t step = GrowthStep();
    if (tail >= step) {
        // The map pages are written before the file (and the header with it) gets shorter.
        maps.Flush();
        front_.ShrinkFile(tail / step * step);
    }
}

int32_t TZDBDatabaseFreeSpaceManager::FindFreePage(TMapPages& maps) {
    const TZDBDatabaseHeader& h = front_.Header();
    if (h.LastUsedPage == -1) return -1;
    const int64_t lastEAM = std::max(h.PageCount - 1, 0) / pagesPerEAM_;
    int32_t result = ScanEAMPage(maps, lastEAM);
    for (int64_t index = 0; result < 0 && index < lastEAM; ++index)
        result = ScanEAMPage(maps, index);
    return result;
}

int32_t TZDBDatabaseFreeSpaceManager::ScanEAMPage(TMapPages& maps, int64_t index) {
    const int32_t pageCount = front_.Header().PageCount;
    const int64_t eamPage = EAMPageNo(index);
    // Only the first byte with room is looked at; an entry qualifies by its high bit.
    const int64_t i = maps.FirstNotFull(eamPage, ptEAM, 30423);
    if (i >= dataSize_) return -1;
    const uint8_t entries = maps.Read(eamPage, ptEAM, 30423)[i];
    int64_t extent = -1;
    for (int j = 0; j < 4 && extent < 0; ++j)
        if ((entries >> (2 * j + 1) & 1) == 0) extent = index * extentsPerEAM_ + 4 * i + j;
    if (extent < 0) return -1;

    const int64_t first = extent * extentSize_ / pagesPerPFS_;
    int64_t last = ((extent + 1) * extentSize_ - 1) / pagesPerPFS_;
    if (PFSPageNo(first) >= pageCount) return -1;
    while (PFSPageNo(last) >= pageCount)
        --last;
    // The whole PFS page is searched, not only the extent; a later PFS page's find wins.
    int64_t candidate = -1;
    for (int64_t pfs = first; pfs <= last; ++pfs) {
        const int64_t at = maps.FirstNotFull(PFSPageNo(pfs), ptPFS, 30423);
        if (at >= dataSize_) continue;
        const uint8_t bits = maps.Read(PFSPageNo(pfs), ptPFS, 30423)[at];
        int bit = 0;
        while (bits >> bit & 1)
            ++bit;
        candidate = PFSPageNo(pfs) + 8 * at + bit;
    }
    if (candidate < 0 || candidate >= pageCount) return -1;
    SetPageUsed(maps, static_cast<int32_t>(candidate), true);
    return static_cast<int32_t>(candidate);
}

int32_t TZDBDatabaseFreeSpaceManager::GrowAndAllocate(TMapPages& maps) {
    TZDBDatabaseHeader& h = front_.Header();
    const bool empty = h.LastUsedPage == -1;
    const int64_t lastPage = std::max(h.PageCount - 1, 0);
    const int64_t lastPFS = empty ? -1 : lastPage / pagesPerPFS_;
    const int64_t lastEAM = empty ? -1 : lastPage / pagesPerEAM_;

    int64_t candidate = static_cast<int64_t>(h.LastUsedPage) + 1;
    while (IsMapPage(candidate))
        ++candidate;
    int64_t grow = GrowthStep();
    if (candidate >= h.PageCount + grow) grow = candidate - h.PageCount + 1;
    // The file never ends with a map page.
    while (IsMapPage(h.PageCount + grow - 1))
        ++grow;
    if (h.PageCount + grow > std::numeric_limits<int32_t>::max())
        throw EZDBException("Integer overflow", 30449);
    front_.GrowFile(static_cast<int32_t>(grow));

    const int64_t newLast = h.PageCount - 1;
    std::vector<int64_t> newPFS;
    std::vector<int64_t> newEAM;
    for (int64_t index = lastPFS + 1; index <= newLast / pagesPerPFS_; ++index) {
        maps.Create(PFSPageNo(index), ptPFS);
        newPFS.push_back(PFSPageNo(index));
    }
    for (int64_t index = lastEAM + 1; index <= newLast / pagesPerEAM_; ++index) {
        maps.Create(EAMPageNo(index), ptEAM);
        newEAM.push_back(EAMPageNo(index));
    }
    h.LastUsedPage = static_cast<int32_t>(candidate);
    for (int64_t pageNo : newEAM)
        SetPFSBit(maps, static_cast<int32_t>(pageNo), true);
    for (int64_t pageNo : newPFS)
        UpdateEAMEntry(maps, static_cast<int32_t>(pageNo));
    SetPageUsed(maps, h.LastUsedPage, true);
    return h.LastUsedPage;
}

int32_t TZDBDatabaseFreeSpaceManager::HighestUsedPage(TMapPages& maps) {
    const int32_t pageCount = front_.Header().PageCount;
    if (pageCount == 0) return -1;
    const int64_t last = pageCount - 1;
    // Bits of pages past the end of the file are not trusted: the scan starts at the last page.
    for (int64_t pfs = last / pagesPerPFS_; pfs >= 0; --pfs) {
        const uint8_t* bits = maps.Read(PFSPageNo(pfs), ptPFS, 30432);
        const int64_t topByte =
            pfs == last / pagesPerPFS_ ? (last - PFSPageNo(pfs)) / 8 : dataSize_ - 1;
        for (int64_t i = topByte; i >= 0; --i) {
            if (bits[i] == 0) continue;
            for (int bit = 7; bit >= 0; --bit) {
                const int64_t pageNo = PFSPageNo(pfs) + 8 * i + bit;
                if ((bits[i] >> bit & 1) && pageNo <= last && !IsMapPage(pageNo))
                    return static_cast<int32_t>(pageNo);
            }
        }
    }
    return -1;
}

void TZDBDatabaseFreeSpaceManager::SetPageUsed(TMapPages& maps, int32_t pageNo, bool used) {
    SetPFSBit(maps, pageNo, used);
    UpdateEAMEntry(maps, pageNo);
}

uint8_t& TZDBDatabaseFreeSpaceManager::PFSByte(TMapPages& maps, int32_t pageNo, uint8_t& mask) {
    const int32_t pageCount = front_.Header().PageCount;
    if (pageNo < 0 || pageNo >= pageCount) CannotAddress(pageNo, pageCount, 30430);
    const int64_t pfs = pageNo / pagesPerPFS_;
    uint8_t* bits = maps.Read(PFSPageNo(pfs), ptPFS, 30424);
    const int64_t bit = pageNo - PFSPageNo(pfs);
    mask = static_cast<uint8_t>(1u << (bit % 8));
    return bits[bit / 8];
}

void TZDBDatabaseFreeSpaceManager::SetPFSBit(TMapPages& maps, int32_t pageNo, bool used) {
    uint8_t mask = 0;
    uint8_t& byte = PFSByte(maps, pageNo, mask);
    if (used && (byte & mask)) throw EZDBException(30425, "Page: %d already used", {pageNo});
    if (!used && !(byte & mask)) throw EZDBException(30427, "Page: %d already free", {pageNo});
    byte = used ? byte | mask : byte & ~mask;
    const int64_t pfs = pageNo / pagesPerPFS_;
    maps.Changed(PFSPageNo(pfs), (pageNo - PFSPageNo(pfs)) / 8);
}

void TZDBDatabaseFreeSpaceManager::UpdateEAMEntry(TMapPages& maps, int32_t pageNo) {
    const int32_t pageCount = front_.Header().PageCount;
    if (pageNo < 0 || pageNo >= pageCount) CannotAddress(pageNo, pageCount, 30431);
    const int64_t extent = pageNo / extentSize_;
    const int64_t eam = extent / extentsPerEAM_;
    uint8_t* entries = maps.Read(EAMPageNo(eam), ptEAM, 30428);
    int64_t usedPages = 0;
    int64_t freePages = 0;
    for (int64_t p = extent * extentSize_;
         p < (extent + 1) * extentSize_ && (usedPages == 0 || freePages == 0); ++p)
        (IsPageUsed(maps, p) ? usedPages : freePages) += 1;
    // 3 = full; 1 = room, also for a wholly free extent (0 stays for never-written entries).
    const uint8_t value = usedPages > 0 && freePages == 0 ? 3 : 1;
    const int64_t entry = extent - eam * extentsPerEAM_;
    uint8_t& byte = entries[entry / 4];
    const int shift = static_cast<int>(2 * (entry % 4));
    const uint8_t updated = static_cast<uint8_t>((byte & ~(3 << shift)) | value << shift);
    // Most allocations leave a partly used extent partly used: nothing to write then.
    if (updated == byte) return;
    byte = updated;
    maps.Changed(EAMPageNo(eam), entry / 4);
}

bool TZDBDatabaseFreeSpaceManager::IsPageUsed(TMapPages& maps, int64_t pageNo) {
    const TZDBDatabaseHeader& h = front_.Header();
    const int64_t pfs = pageNo / pagesPerPFS_;
    // A PFS page past the last used page (or past the file) holds no used page.
    if (PFSPageNo(pfs) > h.LastUsedPage || PFSPageNo(pfs) >= h.PageCount) return false;
    const uint8_t* bits = maps.Read(PFSPageNo(pfs), ptPFS, 30430);
    const int64_t bit = pageNo - PFSPageNo(pfs);
    return bits[bit / 8] >> (bit % 8) & 1;
}
