#include "engine/storage/PageManager.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryManager.h"
#include "platform/os/OSRandom.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr int32_t kMaxCachePages = 1000;
constexpr int64_t kMemoryPerCachedPage = 65536;
// Enough spare pages for a read-ahead run to reuse the pages evicted for it.
constexpr size_t kMaxSparePages = 2 * TZDBPageManager::MaxPageRun;
// The first read-ahead run; each further miss in page order doubles it up to MaxPageRun.
constexpr int32_t kFirstReadAhead = 4;

bool Contains(const std::vector<int32_t>& sorted, int32_t pageNo) {
    return std::binary_search(sorted.begin(), sorted.end(), pageNo);
}

// Removed page numbers in ascending order, each once: a page removed twice is freed once.
std::vector<int32_t> SortedUnique(std::vector<int32_t> numbers) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

} // namespace

TZDBPageManager::TZDBPageManager(int32_t pageSize, int32_t headerSize)
    : pageSize_(pageSize), headerSize_(headerSize),
      cacheCapacity_(static_cast<int32_t>(
          std::min<int64_t>(TZDBMemoryManager::Instance().AvailableMemory() / kMemoryPerCachedPage,
                            kMaxCachePages))) {}

TZDBPageManager::~TZDBPageManager() = default;

void TZDBPageManager::SetPageLayout(int32_t pageSize, int32_t headerSize) {
    pageSize_ = pageSize;
    headerSize_ = headerSize;
    spares_.clear();
}

bool TZDBPageManager::IsCachedPageValid(int32_t, TZDBPage&) {
    return false;
}

void TZDBPageManager::MarkCachedPageValid(int32_t, TZDBPage&) {}

void TZDBPageManager::LoadFromStream(TZDBStream&) {}

void TZDBPageManager::SaveToStream(TZDBStream&) {}

void TZDBPageManager::RefreshCachedPage(TZDBPage&, uint16_t) {}

const uint8_t* TZDBPageManager::StoredPageInPlace(int32_t, uint16_t) {
    return nullptr;
}

void TZDBPageManager::InternalWritePages(TZDBPage* const* pages, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        InternalWritePage(*pages[i]);
        pages[i]->Dirty = false;
    }
}

void TZDBPageManager::InternalReadPages(TZDBPage* const* pages, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        InternalReadPage(*pages[i]);
}

void TZDBPageManager::InternalRemovePages(const std::vector<int32_t>& pages, size_t& done) {
    for (int32_t pageNo : pages) {
        InternalRemovePage(pageNo);
        ++done;
    }
}

int32_t TZDBPageManager::ReadAheadLimit(int32_t, int32_t) {
    return 0;
}

TZDBPageSession* TZDBPageManager::FindSessionRecord(int32_t session) const {
    for (const auto& record : sessions_)
        if (record->SessionID == session) return record.get();
    return nullptr;
}

const TZDBPageSession* TZDBPageManager::FindSession(int32_t session) const {
    return FindSessionRecord(session);
}

TZDBPageSession& TZDBPageManager::SessionRecord(int32_t session) {
    if (session == InvalidSession) throw EZDBException("Invalid Session ID", 20186);
    if (TZDBPageSession* record = FindSessionRecord(session)) return *record;
    sessions_.push_back(std::make_unique<TZDBPageSession>(session));
    return *sessions_.back();
}

std::unique_ptr<TZDBPage> TZDBPageManager::NewPage() {
    if (spares_.empty()) return std::make_unique<TZDBPage>(this, pageSize_, headerSize_);
    std::unique_ptr<TZDBPage> page = std::move(spares_.back());
    spares_.pop_back();
    return page;
}

void TZDBPageManager::Recycle(std::unique_ptr<TZDBPage> page) {
    if (spares_.size() >= kMaxSparePages || !page->OwnsBuffer()) return;
    page->Reset();
    spares_.push_back(std::move(page));
}

void TZDBPageManager::CheckReadPage(const TZDBPage& page, uint16_t expectedType) const {
    if (headerSize_ == 0 || expectedType == ptAny) return;
    const uint16_t found = page.PageHeader().PageType();
    if (found != expectedType)
        throw EZDBException(20153,
                            "Invalid page type. Possibly data is corrupted. Expected type %d, "
                            "but found %d",
                            {expectedType, found});
}

void TZDBPageManager::DiscardCachedPage(TZDBPage& page) {
    ++generation_;
    if (page.UseCount == 0 && page.List == &cache_ && cache_.Find(page.PageNo) == &page)
        Recycle(cache_.Delete(page.PageNo));
}

TZDBPage* TZDBPageManager::AddPage(int32_t session, uint16_t pageType) {
    ++generation_;
    TZDBPageSession& record = SessionRecord(session);
    std::unique_ptr<TZDBPage> page = NewPage();
    InternalAddPage(*page);
    if (page->PageNo == -1) throw EZDBException("Invalid page number", 20064);
    // Recorded first, so that a rollback returns the number whatever happens below.
    record.AddedPages.push_back(page->PageNo);
    page->UseCount = 1;
    page->Dirty = true;
    page->LoadedFromDisk = false;
    if (headerSize_ > 0) {
        TZDBPageHeader header = page->PageHeader();
        header.SetPageType(pageType);
        header.SetChangeStamp(static_cast<int32_t>(OSRandom(TZDBPageHeader::MaxInitialStamp + 1u)));
    }
    page->SessionID = session;
    // A cached copy of a number that was free until now is stale; one still in use is a broken
    // caller, and freeing it would leave its holder with a dangling page.
    if (TZDBPage* stale = cache_.Find(page->PageNo)) {
        if (stale->UseCount > 0) throw EZDBException("Cannot remove used page", 20088);
        cache_.Delete(stale->PageNo);
    }
    page->List = &record.DirtyPages;
    return record.DirtyPages.Add(std::move(page));
}

TZDBPage* TZDBPageManager::GetPage(int32_t session, int32_t pageNo, bool validate,
                                   uint16_t expectedType) {
    TZDBPageSession& record = SessionRecord(session);
    TZDBPage* page = record.DirtyPages.Find(pageNo);
    if (page == nullptr) {
        page = cache_.Find(pageNo);
        if (page != nullptr) {
            if (page->ReadAhead) CheckReadAhead(*page, expectedType);
            if (validate && !IsCachedPageValid(session, *page)) {
                ++generation_;
                RefreshCachedPage(*page, expectedType);
                MarkCachedPageValid(session, *page);
            }
        } else {
            page = ReadIntoCache(session, pageNo, expectedType);
        }
    }
    if (page->UseCount > 0 && page->SessionID != session)
        throw EZDBException("Page is used by other session", 20090);
    page->SessionID = session;
    if (page->UseCount++ == 0 && page->List == &cache_) ++pinnedCached_;
    return page;
}

bool TZDBPageManager::InMemoryFor(const TZDBPageSession* record, int32_t pageNo) const {
    return cache_.Find(pageNo) != nullptr ||
           (record != nullptr && record->DirtyPages.Find(pageNo) != nullptr);
}

const uint8_t* TZDBPageManager::PeekPage(int32_t session, int32_t pageNo, uint16_t expectedType) {
    // Pages in memory come first: they hold the session's changes, or (another session's pin,
    // a page read ahead and not yet checked) decide an outcome GetPage must give.
    if (!InMemoryFor(&SessionRecord(session), pageNo)) {
        if (const uint8_t* stored = StoredPageInPlace(pageNo, expectedType)) {
            ++pagesReadInPlace_;
            return stored;
        }
    }
    TZDBPage* page = GetPage(session, pageNo, true, expectedType);
    // Put back at once, but not evicted by that: the caller is about to read it.
    PutBack(page, page);
    return page->Buffer();
}

bool TZDBPageManager::ReadStoredData(int32_t session, int32_t pageNo, const TZDBDataPiece* pieces,
                                     size_t count, uint16_t expectedType) {
    const int64_t dataSize = pageSize_ - headerSize_;
    if (pageNo < 0 || count == 0) return false;
    int64_t end = 0;
    for (size_t i = 0; i < count; ++i) {
        if (pieces[i].From < end || pieces[i].Size <= 0) return false;
        end = pieces[i].From + pieces[i].Size;
    }
    const int64_t pages = (end + dataSize - 1) / dataSize;
    if (pages > MaxStoredRun || pageNo + pages > std::numeric_limits<int32_t>::max()) return false;
    const TZDBPageSession* record = FindSessionRecord(session);
    for (int32_t i = 0; i < pages; ++i)
        if (InMemoryFor(record, pageNo + i)) return false;
    if (!InternalReadStoredData(pageNo, static_cast<int32_t>(pages), pieces, count, expectedType))
        return false;
    pagesReadStored_ += static_cast<uint64_t>(pages);
    return true;
}

bool TZDBPageManager::InternalReadStoredData(int32_t, int32_t, const TZDBDataPiece*, size_t,
                                             uint16_t) {
    return false;
}

int32_t TZDBPageManager::NewRun(int32_t pageNo, int32_t count, std::unique_ptr<TZDBPage>* run,
                                TZDBPage** pages) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t number = pageNo + i;
        // A page someone holds already is not read again.
        if (i > 0 && (cache_.Find(number) != nullptr || IsDirtyInAnySession(number))) return i;
        run[i] = NewPage();
        run[i]->PageNo = number;
        pages[i] = run[i].get();
    }
    return count;
}

void TZDBPageManager::KeepReadAhead(std::unique_ptr<TZDBPage> page) {
    try {
        CheckReadPage(*page, ptAny);
    } catch (const EZDBException&) {
        // Not kept: asked for, it is read again and its error reported then.
        Recycle(std::move(page));
        return;
    }
    // Not marked valid for any session: it may belong to another table than the one the
    // session works in, whose stamp says nothing about it.
    page->ReadAhead = true;
    page->List = &cache_;
    cache_.Add(std::move(page));
}

TZDBPage* TZDBPageManager::ReadIntoCache(int32_t session, int32_t pageNo, uint16_t expectedType) {
    const int32_t wanted = ReadAheadWanted(pageNo);
    std::array<std::unique_ptr<TZDBPage>, MaxPageRun> run;
    std::array<TZDBPage*, MaxPageRun> pages;
    const int32_t count =
        NewRun(pageNo, 1 + (wanted > 0 ? std::min(ReadAheadLimit(pageNo, wanted), wanted) : 0),
               run.data(), pages.data());
    InternalReadPages(pages.data(), count);
    lastReadPageNo_ = pageNo + count - 1;
    // Checked before it enters the Cache: a page that fails its check is never kept, so nobody
    // gets it unchecked later.
    CheckReadPage(*run[0], expectedType);
    TZDBPage* page = cache_.Add(std::move(run[0]));
    page->List = &cache_;
    MarkCachedPageValid(session, *page);
    for (int32_t i = 1; i < count; ++i)
        KeepReadAhead(std::move(run[i]));
    return page;
}

void TZDBPageManager::ReadAhead(int32_t pageNo, int32_t count) {
    // Pages held already are not read again.
    for (; count > 0 && (cache_.Find(pageNo) != nullptr || IsDirtyInAnySession(pageNo)); --count)
        ++pageNo;
    // As much as the storage side may read ahead from here; a small cache is not flushed.
    count = std::min({count, MaxPageRun, cacheCapacity_ / 4});
    if (pageNo < 1 || count < 1) return;
    count = std::min(count, ReadAheadLimit(pageNo - 1, count));
    if (count < 1) return;
    std::array<std::unique_ptr<TZDBPage>, MaxPageRun> run;
    std::array<TZDBPage*, MaxPageRun> pages;
    count = NewRun(pageNo, count, run.data(), pages.data());
    try {
        InternalReadPages(pages.data(), count);
    } catch (const EZDBException&) {
        // Only a hint: the pages are read again when asked for, and fail then.
        for (int32_t i = 0; i < count; ++i)
            Recycle(std::move(run[i]));
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        KeepReadAhead(std::move(run[i]));
}

int32_t TZDBPageManager::ReadAheadWanted(int32_t pageNo) {
    if (pageNo != lastReadPageNo_ + 1) {
        readAhead_ = 0;
    } else {
        readAhead_ = std::clamp(readAhead_ * 2, kFirstReadAhead, MaxPageRun - 1);
    }
    lastReadPageNo_ = pageNo;
    // A small cache is not flushed by one run.
    return std::min(readAhead_, cacheCapacity_ / 4);
}

bool TZDBPageManager::IsDirtyInAnySession(int32_t pageNo) const {
    for (const auto& record : sessions_)
        if (record->DirtyPages.Find(pageNo) != nullptr) return true;
    return false;
}

void TZDBPageManager::CheckReadAhead(TZDBPage& page, uint16_t expectedType) {
    try {
        CheckReadPage(page, expectedType);
    } catch (...) {
        DiscardCachedPage(page);
        throw;
    }
    page.ReadAhead = false;
}

void TZDBPageManager::PutPage(TZDBPage* page) {
    PutBack(page, nullptr);
}

void TZDBPageManager::PutBack(TZDBPage* page, const TZDBPage* keep) {
    // Its holder may have changed it.
    if (page->Dirty) ++generation_;
    if (--page->UseCount == 0) {
        page->LoadedFromDisk = false;
        if (page->List == &cache_) --pinnedCached_;
    }
    if (page->List != &cache_) return;
    if (page->UseCount == 0) {
        if (page->Dirty) {
            // How a caller changes a cached page: it sets Dirty and puts the page back.
            TZDBPageSession& record = SessionRecord(page->SessionID);
            page->List = &record.DirtyPages;
            record.DirtyPages.Add(cache_.Delete(page->PageNo));
            return;
        }
        cache_.Touch(page);
    }
    if (cache_.Count() > cacheCapacity_) Evict(keep);
}

void TZDBPageManager::Evict(const TZDBPage* keep) {
    ++generation_;
    // Oldest first; pinned pages are skipped, not waited for.
    TZDBPage* page = cache_.OldestPage();
    while (page != nullptr) {
        if (page->UseCount == 0 && page != keep) {
            Recycle(cache_.Delete(page->PageNo));
            if (cache_.Count() <= cacheCapacity_) return;
        }
        page = cache_.NextOlderPage();
    }
}

void TZDBPageManager::RemovePage(int32_t session, int32_t pageNo) {
    ++generation_;
    SessionRecord(session).RemovedPages.push_back(pageNo);
}

bool TZDBPageManager::HasChanges(int32_t session) const {
    const TZDBPageSession* record = FindSessionRecord(session);
    return record != nullptr && (record->DirtyPages.Count() > 0 || !record->AddedPages.empty() ||
                                 !record->RemovedPages.empty());
}

void TZDBPageManager::CheckChanges(int32_t session) const {
    // Committing after every change of a large table must not walk the whole Cache each time.
    for (int32_t i = 0; pinnedCached_ > 0 && i < cache_.Count(); ++i) {
        const TZDBPage* page = cache_.Items(i);
        if (page->UseCount > 0 && page->SessionID == session)
            throw EZDBException("Some session pages are not released", 20152);
    }
    const TZDBPageSession* record = FindSessionRecord(session);
    if (record == nullptr) return;
    const std::vector<int32_t> removed = SortedUnique(record->RemovedPages);
    for (int32_t i = 0; i < record->DirtyPages.Count(); ++i) {
        const TZDBPage* page = record->DirtyPages.Items(i);
        if (Contains(removed, page->PageNo)) {
            if (page->UseCount > 0) throw EZDBException("Cannot remove used page", 20088);
            continue;
        }
        if (!page->Dirty) throw EZDBException("Invalid dirty page", 20085);
        if (page->UseCount > 0) throw EZDBException("Cannot write used page", 20086);
    }
    for (int32_t pageNo : removed) {
        const TZDBPage* cached = cache_.Find(pageNo);
        if (cached != nullptr && cached->UseCount > 0)
            throw EZDBException("Cannot remove used page", 20088);
    }
}

void TZDBPageManager::ApplyChanges(int32_t session) {
    ++generation_;
    CheckChanges(session);
    TZDBPageSession* record = FindSessionRecord(session);
    if (record == nullptr) return;
    const std::vector<int32_t> removed = SortedUnique(record->RemovedPages);
    WriteDirtyPages(*record, removed);
    FreeRemovedPages(*record, removed);
    record->AddedPages.clear();
}

void TZDBPageManager::WriteDirtyPages(TZDBPageSession& record,
                                      const std::vector<int32_t>& removed) {
    const int32_t count = record.DirtyPages.Count();
    std::array<TZDBPage*, MaxPageRun> run;
    try {
        // The list is in page-number order: runs of consecutive numbers go out together.
        for (int32_t i = 0; i < count;) {
            int32_t length = 0;
            for (; i < count && length < MaxPageRun; ++i) {
                TZDBPage* page = record.DirtyPages.Items(i);
                if (Contains(removed, page->PageNo)) {
                    if (length > 0) break;
                    continue;
                }
                if (length > 0 && page->PageNo != run[length - 1]->PageNo + 1) break;
                run[length++] = page;
            }
            if (length > 0) InternalWritePages(run.data(), length);
        }
    } catch (...) {
        // Pages written so far are no longer this session's changes; the rest stay dirty.
        ReleaseWrittenPages(record);
        throw;
    }
    ReleaseWrittenPages(record);
}

void TZDBPageManager::ReleaseWrittenPages(TZDBPageSession& record) {
    // From the end, so that each deletion moves only the entries that stay.
    for (int32_t i = record.DirtyPages.Count() - 1; i >= 0; --i) {
        TZDBPage* page = record.DirtyPages.Items(i);
        if (!page->Dirty) StoreWrittenPage(record.DirtyPages.Delete(page->PageNo));
    }
}

void TZDBPageManager::StoreWrittenPage(std::unique_ptr<TZDBPage> page) {
    // The written version replaces a copy another session read from storage before the commit.
    if (TZDBPage* cached = cache_.Find(page->PageNo)) {
        if (cached->UseCount > 0) return;
        cache_.Delete(cached->PageNo);
    }
    if (cache_.Count() < cacheCapacity_) {
        page->List = &cache_;
        cache_.Add(std::move(page));
    } else {
        Recycle(std::move(page));
    }
}

void TZDBPageManager::FreeRemovedPages(TZDBPageSession& record,
                                       const std::vector<int32_t>& removed) {
    if (removed.empty()) return;
    size_t done = 0;
    try {
        InternalRemovePages(removed, done);
    } catch (...) {
        // Freed numbers are forgotten so that a retry does not free them twice.
        const auto freed = removed.begin() + static_cast<ptrdiff_t>(done);
        std::erase_if(record.RemovedPages, [&](int32_t pageNo) {
            return std::binary_search(removed.begin(), freed, pageNo);
        });
        for (auto it = removed.begin(); it != freed; ++it)
            ForgetPage(record, *it);
        throw;
    }
    for (int32_t pageNo : removed)
        ForgetPage(record, pageNo);
    record.RemovedPages.clear();
}

void TZDBPageManager::ForgetPage(TZDBPageSession& record, int32_t pageNo) {
    if (record.DirtyPages.Find(pageNo) != nullptr) record.DirtyPages.Delete(pageNo);
    if (cache_.Find(pageNo) != nullptr) cache_.Delete(pageNo);
}

void TZDBPageManager::CancelChanges(int32_t session) {
    ++generation_;
    TZDBPageSession* record = FindSessionRecord(session);
    if (record == nullptr) return;
    for (int32_t i = 0; i < record->DirtyPages.Count(); ++i) {
        const TZDBPage* page = record->DirtyPages.Items(i);
        if (!page->Dirty) throw EZDBException("Invalid index page", 20087);
        if (page->UseCount > 0) throw EZDBException("Cannot remove used page", 20088);
    }
    record->DirtyPages.Clear();
    record->RemovedPages.clear();
    size_t done = 0;
    try {
        if (!record->AddedPages.empty()) InternalRemovePages(record->AddedPages, done);
    } catch (...) {
        record->AddedPages.erase(record->AddedPages.begin(),
                                 record->AddedPages.begin() + static_cast<ptrdiff_t>(done));
        throw;
    }
    record->AddedPages.clear();
    AfterCancelChanges();
}

void TZDBPageManager::CheckAllCommitted() const {
    for (const auto& record : sessions_)
        if (record->DirtyPages.Count() > 0)
            throw EZDBException("Cannot free not commited pages", 20097);
}
