#pragma once
// TZDBPageManager: the page cache shared by all engine sessions of one database, and the private
// dirty pages of each session with its page-level commit and rollback. The disk, memory and
// temporary page managers supply the storage side through the Internal* slots.
//
// Contract:
// - Every page handed out by GetPage or AddPage is pinned and must be released by exactly one
//   PutPage (use TZDBPageGuard). A pinned page stays put: it is neither evicted nor freed.
// - A page lives in one list at a time: the shared Cache (clean pages, or a page dirtied but still
//   pinned by the session that dirtied it) or one session's DirtyPages (dirty, private to that
//   session until its commit or rollback). Other sessions never see another session's dirty pages.
// - The manager takes no lock: the owner's database critical section serialises all callers.
// - Commit checks every dirty page before it writes the first, writes the dirty pages, and only
//   then frees the pages removed by the session, so a failed commit never frees a page that is
//   still referenced by unwritten data. Dirty pages with consecutive numbers are handed to the
//   storage side as runs, so it can write each run with one system call.
// - Misses on consecutive page numbers read the following pages ahead into the Cache in one run
//   (growing while the reader goes on in order). A page read ahead is checked for its type when
//   it is first asked for, and one that fails any check on reading is not kept.
#include "engine/storage/PageHeader.h"
#include "engine/storage/PageType.h"
#include "engine/storage/SortedPageList.h"

#include <cstdint>
#include <memory>
#include <vector>

class TZDBStream;

// The header of page bytes PeekPage gave, for reading only (they may be a read-only mapping).
inline const TZDBPageHeader PeekedHeader(const uint8_t* bytes) {
    return TZDBPageHeader(const_cast<uint8_t*>(bytes));
}

// Bytes of the data areas of a run of pages (counted as if they followed each other) and
// where they go.
struct TZDBDataPiece {
    int64_t From;
    int64_t Size;
    uint8_t* Out;
};

// What one engine session has changed since its last commit or rollback.
struct TZDBPageSession {
    explicit TZDBPageSession(int32_t sessionId) : SessionID(sessionId) {}
    int32_t SessionID;
    TZDBSortedPageList DirtyPages;
    std::vector<int32_t> AddedPages;
    std::vector<int32_t> RemovedPages;
};

class TZDBPageManager {
public:
    // The most pages written or read in one run.
    static constexpr int32_t MaxPageRun = 64;
    // The most pages ReadStoredData reads in one run.
    static constexpr int32_t MaxStoredRun = 256;

    // The engine's own session: system files, table creation and metadata.
    static constexpr int32_t SystemSession = -2;
    static constexpr int32_t InvalidSession = -1;

    TZDBPageManager(int32_t pageSize, int32_t headerSize);
    TZDBPageManager(const TZDBPageManager&) = delete;
    TZDBPageManager& operator=(const TZDBPageManager&) = delete;
    // Frees every page, committed or not; call CheckAllCommitted first where losing changes
    // would be an error.
    virtual ~TZDBPageManager();

    // Slots, in this order, shared by all page managers.
    // Each page manager counts its own pages (disk: the header's PageCount).
    virtual int32_t GetPageCount() = 0;
    virtual bool IsCachedPageValid(int32_t session, TZDBPage& page);
    virtual void MarkCachedPageValid(int32_t session, TZDBPage& page);
    virtual void LoadFromStream(TZDBStream& stream);
    virtual void SaveToStream(TZDBStream& stream);
    virtual void InternalAddPage(TZDBPage& page) = 0;
    virtual void InternalRemovePage(int32_t pageNo) = 0;
    virtual void InternalReadPage(TZDBPage& page) = 0;
    virtual void InternalWritePage(TZDBPage& page) = 0;
    virtual void RemovePage(int32_t session, int32_t pageNo);
    virtual TZDBPage* GetPage(int32_t session, int32_t pageNo, bool validate,
                              uint16_t expectedType);
    virtual void ApplyChanges(int32_t session);

    // A new pinned, dirty page of the session with the given type.
    TZDBPage* AddPage(int32_t session, uint16_t pageType);
    // The bytes of a page (header first) for reading only, neither pinned nor cached: the
    // session's own dirty page or the cached page when one is held (exactly as GetPage with
    // validation would give it), else the stored page in place when the storage side can show
    // it (StoredPageInPlace) and it passes the checks a page read from storage gets; in every
    // other case the page is got and put back as GetPage gets it, with its errors.
    // Lifetime: the bytes stay valid and unchanged while Generation() is the same as right after
    // the call; nothing may be written through them.
    const uint8_t* PeekPage(int32_t session, int32_t pageNo, uint16_t expectedType);
    // Whether PeekPage can show stored pages in place, so that reading pages into the Cache
    // ahead of a reader (ReadAhead) gains nothing.
    virtual bool ReadsInPlace() const { return false; }
    // Pages PeekPage has shown in place so far.
    uint64_t PagesReadInPlace() const { return pagesReadInPlace_; }
    // Reads byte ranges of the data areas of the stored pages pageNo, pageNo + 1, ... (counted
    // as if the data areas followed each other) straight into the caller's memory with one
    // read, neither through the Cache nor in place: for pages read once that costs less than
    // touching each page of a mapping for the first time or passing it through the Cache. The
    // pieces ascend without overlapping; the run ends with the page of the last byte wanted.
    // Only when none of the pages is in memory (the session then sees the stored pages) and
    // each passes the checks a page read from storage gets for `expectedType`; false otherwise
    // (the pieces then hold anything), and the caller reads the pages one by one, which reports
    // any error.
    bool ReadStoredData(int32_t session, int32_t pageNo, const TZDBDataPiece* pieces, size_t count,
                        uint16_t expectedType);
    // Pages ReadStoredData has read so far.
    uint64_t PagesReadStored() const { return pagesReadStored_; }
    // A hint from a caller that knows which pages it will ask for next (a large BLOB value's
    // pages): those of [pageNo, pageNo + count) that nobody holds yet are read into the Cache
    // with one run (up to the first page held, at most MaxPageRun), as pages read ahead are
    // (checked for their type when first asked for). Raises nothing: a page that cannot be read
    // is not kept, and GetPage reports it when it is asked for. Only managers that read ahead
    // (ReadAheadLimit) do anything.
    void ReadAhead(int32_t pageNo, int32_t count);
    void PutPage(TZDBPage* page);
    // Page-level rollback: the session's dirty pages are dropped and the pages it added returned.
    void CancelChanges(int32_t session);

    // The checks ApplyChanges makes before it writes anything (no session pinned page, every
    // dirty page dirty and unpinned, no removed page pinned).
    void CheckChanges(int32_t session) const;
    // True when the session has added, removed or dirty pages.
    bool HasChanges(int32_t session) const;
    // "Cannot free not commited pages" (20097) when some session still has dirty pages.
    void CheckAllCommitted() const;

    int32_t PageSize() const { return pageSize_; }
    int32_t HeaderSize() const { return headerSize_; }
    int32_t CacheCapacity() const { return cacheCapacity_; }
    const TZDBSortedPageList& Cache() const { return cache_; }
    // The session's record, or null when the session was never seen.
    const TZDBPageSession* FindSession(int32_t session) const;
    bool MultiUser() const { return multiUser_; }

    // Raised whenever a page held in memory may have changed or left memory (a page put back
    // dirty, added, removed, dropped from the cache, refreshed; a commit or rollback), and
    // whenever pages shown in place may have become unreadable (the storage side's epoch: the
    // file cut or its view dropped). Bytes PeekPage gave stay valid and unchanged while the
    // generation is the same, so a reader may keep them between calls without asking again.
    uint64_t Generation() const {
        return generation_ + (storageEpoch_ != nullptr ? *storageEpoch_ : 0);
    }

protected:
    // Asked by GetPage for a cached page that is not known to be valid for the session; the disk
    // manager re-reads it when another process may have changed it.
    virtual void RefreshCachedPage(TZDBPage& page, uint16_t expectedType);
    // Called at the end of a successful CancelChanges (the disk manager gives back the page
    // numbers it reserved for new pages).
    virtual void AfterCancelChanges() {}
    // Writes pages with consecutive numbers (count >= 1, at most MaxPageRun) and marks each page
    // it wrote clean; on an error the pages not written stay dirty and the error propagates. The
    // default writes them one by one; the disk manager writes all or none.
    virtual void InternalWritePages(TZDBPage* const* pages, int32_t count);
    // Frees the numbers; `done` counts those freed before an error (the default frees them one
    // by one; the disk manager frees all of them under one lock, so `done` is 0 or all).
    virtual void InternalRemovePages(const std::vector<int32_t>& pages, size_t& done);
    // Reads pages with consecutive numbers (count >= 1, at most MaxPageRun) into their buffers.
    // The first is read as InternalReadPage reads it, with its errors. A manager that reads ahead
    // (ReadAheadLimit above 0) never raises for the others: one that cannot be read is left for
    // CheckReadPage to refuse. The default reads them one by one.
    virtual void InternalReadPages(TZDBPage* const* pages, int32_t count);
    // How many pages after pageNo may be read ahead with it (at most `wanted`): none in general;
    // the disk manager stops at the end of the file and at map pages.
    virtual int32_t ReadAheadLimit(int32_t pageNo, int32_t wanted);

    void SetPageLayout(int32_t pageSize, int32_t headerSize);
    void SetMultiUser(bool multiUser) { multiUser_ = multiUser; }
    void SetCacheCapacity(int32_t capacity) { cacheCapacity_ = capacity; }
    // The stored bytes of a page nobody holds, shown in place (not copied), when they pass the
    // checks a page read from storage gets for the expected type; null when storage cannot show
    // them or they fail a check (PeekPage then reads the ordinary way and reports the error).
    virtual const uint8_t* StoredPageInPlace(int32_t pageNo, uint16_t expectedType);
    // ReadStoredData for `pages` pages nobody holds (at most MaxStoredRun), the pieces checked;
    // false when storage cannot read them so or a page fails a check. The default cannot.
    virtual bool InternalReadStoredData(int32_t pageNo, int32_t pages, const TZDBDataPiece* pieces,
                                        size_t count, uint16_t expectedType);
    // A counter of the storage side that moves whenever pages it showed in place may have become
    // unreadable; part of Generation().
    void SetStorageEpoch(const uint64_t* epoch) { storageEpoch_ = epoch; }
    // Checks a page just read from storage before anybody gets it: "Invalid page type. Possibly
    // data is corrupted. Expected type %d, but found %d" (20153) unless the expected type is 255.
    virtual void CheckReadPage(const TZDBPage& page, uint16_t expectedType) const;
    // Drops an unpinned page from the Cache (freeing it); a pinned one is left to its holders.
    void DiscardCachedPage(TZDBPage& page);

private:
    TZDBPageSession* FindSessionRecord(int32_t session) const;
    // Whether the page is in the Cache or among the session's (record may be null) dirty pages:
    // then the stored page is not what the session sees.
    bool InMemoryFor(const TZDBPageSession* record, int32_t pageNo) const;
    TZDBPageSession& SessionRecord(int32_t session);
    std::unique_ptr<TZDBPage> NewPage();
    // A page missing from the session's dirty pages and the Cache, read, checked and cached,
    // with the pages after it when the reads go in page order.
    TZDBPage* ReadIntoCache(int32_t session, int32_t pageNo, uint16_t expectedType);
    // How many pages to read ahead of pageNo, from the order of the misses so far.
    int32_t ReadAheadWanted(int32_t pageNo);
    // New pages for the numbers pageNo.. (at most count), up to the first number held already
    // after the first; returns how many.
    int32_t NewRun(int32_t pageNo, int32_t count, std::unique_ptr<TZDBPage>* run, TZDBPage** pages);
    // Keeps a page read ahead in the Cache unless it failed a check on reading.
    void KeepReadAhead(std::unique_ptr<TZDBPage> page);
    // Whether some session holds the number among its dirty pages.
    bool IsDirtyInAnySession(int32_t pageNo) const;
    // The first check of a page read ahead, when it is first asked for with a type.
    void CheckReadAhead(TZDBPage& page, uint16_t expectedType);
    // Keeps a page that leaves the manager for reuse by NewPage, so that reading through a full
    // cache does not allocate and free a buffer per page.
    void Recycle(std::unique_ptr<TZDBPage> page);
    // PutPage, evicting anything but `keep` (a page PeekPage puts back for its caller to read).
    void PutBack(TZDBPage* page, const TZDBPage* keep);
    // Drops the oldest unpinned pages other than `keep` until the Cache is within capacity.
    void Evict(const TZDBPage* keep);
    void WriteDirtyPages(TZDBPageSession& record, const std::vector<int32_t>& removed);
    void ReleaseWrittenPages(TZDBPageSession& record);
    void StoreWrittenPage(std::unique_ptr<TZDBPage> page);
    void FreeRemovedPages(TZDBPageSession& record, const std::vector<int32_t>& removed);
    // Drops a freed page from the session's dirty pages and the Cache.
    void ForgetPage(TZDBPageSession& record, int32_t pageNo);

    int32_t pageSize_;
    int32_t headerSize_;
    int32_t cacheCapacity_;
    bool multiUser_ = false;
    uint64_t generation_ = 0;
    const uint64_t* storageEpoch_ = nullptr;
    uint64_t pagesReadInPlace_ = 0;
    uint64_t pagesReadStored_ = 0;
    TZDBSortedPageList cache_;
    // Pages of the Cache that someone holds (UseCount above 0).
    int32_t pinnedCached_ = 0;
    std::vector<std::unique_ptr<TZDBPage>> spares_;
    // The last page number read from storage, and the current read-ahead size (0 while the misses
    // are not in page order).
    int32_t lastReadPageNo_ = -2;
    int32_t readAhead_ = 0;
    std::vector<std::unique_ptr<TZDBPageSession>> sessions_;
};
