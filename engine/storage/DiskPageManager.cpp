#include "engine/storage/DiskPageManager.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBCrc32.h"
#include "engine/base/ZDBException.h"
#include "engine/crypto/ZDBCipher.h"
#include "engine/storage/DatabaseLockGuard.h"
#include "engine/storage/PageType.h"
#include "platform/os/OSFileSystem.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kPageWriteCode = 10469;
// Small sessions take their page numbers one at a time, as they always did; a session that goes
// on adding pages takes batches as large as what it has added so far, up to this many.
constexpr int32_t kSingleAllocations = 16;
constexpr int32_t kMaxReserveBatch = 256;

[[noreturn]] void CrcFailed(int32_t pageNo) {
    throw EZDBException(30446, "Decrypt page error. Check CRC failed. PageNo: %d", {pageNo});
}

} // namespace

TZDBDiskPageManager::TZDBDiskPageManager() : TZDBPageManager(0, ZDBPageHeaderSize) {
    front_.SetLockHook([this] { DatabaseLocked(); });
}

TZDBDiskPageManager::~TZDBDiskPageManager() {
    try {
        CloseDatabase();
    } catch (...) {
        // Whatever is left undone is the journal's to undo at the next opening.
    }
}

void TZDBDiskPageManager::Opened(bool multiUser) {
    SetPageLayout(front_.PageSize(), ZDBPageHeaderSize);
    SetMultiUser(multiUser);
    freeSpace_ = std::make_unique<TZDBDatabaseFreeSpaceManager>(front_);
    SetStorageEpoch(&front_.File().MappingEpoch());
    journal_.Attach(TZDBRollbackJournal::PathFor(front_.File().FileName(), multiUser),
                    front_.File(), front_.DatabaseOffset());
    front_.File().SetWriteGuard(this);
}

void TZDBDiskPageManager::CheckUsable() const {
    if (failed_)
        throw EZDBException(
            "Cannot continue after a failed commit. Close the database and open it again", 20199);
}

bool TZDBDiskPageManager::StartReadingInPlace() {
    // Another process may change a shared or read-only opening's file (cut it, too: a mapped
    // byte past its end is fatal), and enciphered pages must be deciphered into a buffer anyway.
    if (!front_.IsOpen() || MultiUser() || front_.IsReadOnly() || front_.IsEncrypted())
        return false;
    return front_.File().IsMapped() || front_.File().MapForReading();
}

void TZDBDiskPageManager::CreateDatabase(const std::string& fileName, const TZDBPassword& password,
                                         uint16_t extentSize, uint16_t pageSize) {
    // Journals of a file this one replaces could name its inode again: they go with it.
    for (const std::string& path : TZDBRollbackJournal::Existing(fileName))
        (void)OSDeleteFile(path);
    front_.CreateDatabase(fileName, password, extentSize, pageSize);
    Opened(false);
}

void TZDBDiskPageManager::OpenDatabase(const std::string& fileName, TZDBPassword& password,
                                       bool& multiUser, bool exclusive, bool& repairNeeded,
                                       bool& readOnly) {
    front_.OpenDatabase(fileName, password, multiUser, exclusive, repairNeeded, readOnly);
    try {
        Opened(multiUser);
        if (readOnly) {
            // Nothing can be undone through a read-only opening: the file is as a crash left it.
            if (TZDBRollbackJournal::AnyDead(fileName)) repairNeeded = true;
        } else {
            TZDBDatabaseLockGuard lock(front_, 20230);
            RecoverDeadJournals();
            front_.ReadHeader();
            repairNeeded = TZDBDatabaseFront::NeedsRepair(front_.Header());
        }
    } catch (...) {
        CloseDatabase();
        throw;
    }
}

void TZDBDiskPageManager::CloseDatabase() {
    if (freeSpace_ && !failed_) {
        ReturnReservedPages();
        // Pages of sessions that never committed nor rolled back.
        if (!pending_.empty()) {
            try {
                const std::vector<int32_t> pages(pending_.begin(), pending_.end());
                Released(pages);
                FreeSpace().FreeTakenPages(pages);
            } catch (...) {
                // The journal still names them: the next opening gives them back.
            }
        }
    }
    bool remove = pending_.empty() && !failed_;
    if (remove && journal_.IsOpen()) {
        // The pages given back must be free on disk before the journal that would free them
        // goes.
        try {
            front_.File().FlushFileBuffers();
        } catch (...) {
            remove = false;
        }
    }
    journal_.Close(remove);
    pending_.clear();
    protecting_ = false;
    front_.File().SetWriteGuard(nullptr);
    freeSpace_.reset();
    front_.CloseDatabase();
}

void TZDBDiskPageManager::DatabaseLocked() {
    if (recovering_ || front_.IsReadOnly()) return;
    // Opening: half-written commits are undone before the header is even read (a power loss
    // may have left it naming pages the file does not have yet); the pages the dead writers
    // took are given back once the free-space manager exists (OpenDatabase).
    if (!freeSpace_) {
        RecoverDeadJournals();
        return;
    }
    // A single-user file has no other writer; a multi-user one finds State 1 under DatabaseLock
    // only when the writer that set it died (a live one holds the lock through its commit).
    if (!MultiUser()) return;
    if (StoredState() == ZDBStateCommitting) RecoverDeadJournals();
}

uint8_t TZDBDiskPageManager::StoredState() {
    uint8_t state = 0;
    front_.File().ReadStrict(&state, 10464,
                             front_.DatabaseOffset() + TZDBDatabaseHeader::StateOffset, 1);
    return state;
}

bool TZDBDiskPageManager::RecoverDeadJournals() {
    recovering_ = true;
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{recovering_};
    bool rolledBack = false;
    for (const std::string& path : TZDBRollbackJournal::Existing(front_.File().FileName())) {
        TOSFile held;
        std::vector<int32_t> pending;
        const auto outcome = TZDBRollbackJournal::RollBack(path, front_.File(), held, pending);
        if (outcome == TZDBRollbackJournal::TOutcome::Live) continue;
        if (outcome == TZDBRollbackJournal::TOutcome::RolledBack) {
            rolledBack = true;
            // Still opening: the journal names only the pages left to give back now.
            if (!freeSpace_ && !pending.empty()) continue;
            if (freeSpace_) {
                front_.ReadHeader();
                if (!pending.empty()) FreeSpace().FreeTakenPages(pending);
            }
        }
        TZDBRollbackJournal::Forget(path, held);
    }
    return rolledBack;
}

void TZDBDiskPageManager::StartGeneration() {
    generationSize_ = front_.File().GetSize();
    front_.ReadHeader();
    journal_.AppendBegin(generationSize_, front_.Header().ChangeCounter);
    imaged_.clear();
    protecting_ = true;
}

void TZDBDiskPageManager::ImageMapsOf(const std::vector<int32_t>& pages) {
    const TZDBDatabaseFreeSpaceManager& space = FreeSpace();
    ImageFront();
    for (int32_t pageNo : pages) {
        ImagePage(space.PFSPageNo(pageNo / space.PagesPerPFS()));
        ImagePage(space.EAMPageNo(pageNo / space.PagesPerEAM()));
    }
}

void TZDBDiskPageManager::Taken(const std::vector<int32_t>& pages) {
    if (MultiUser()) {
        journal_.AppendPages('A', pages);
        journal_.Sync();
    } else {
        // The generation was opened before the file grew for them (TakeReservedPage).
        ImageMapsOf(pages);
    }
    pending_.insert(pages.begin(), pages.end());
}

void TZDBDiskPageManager::Released(const std::vector<int32_t>& pages) {
    std::vector<int32_t> ours;
    for (int32_t pageNo : pages)
        if (pending_.count(pageNo) != 0) ours.push_back(pageNo);
    if (!MultiUser()) {
        if (!protecting_) StartGeneration();
        ImageMapsOf(pages);
    } else if (!committing_ && !ours.empty()) {
        // Inside a commit the images and the reset at the commit point say it all.
        journal_.AppendPages('F', ours);
        journal_.Sync();
    }
    for (int32_t pageNo : ours)
        pending_.erase(pageNo);
}

TZDBDatabaseFreeSpaceManager& TZDBDiskPageManager::FreeSpace() {
    if (!freeSpace_) throw EZDBException("Error - database file is not opened.", 10459);
    return *freeSpace_;
}

int32_t TZDBDiskPageManager::GetPageCount() {
    return HeaderPageCount(TZDBLockWait::Once);
}

int32_t TZDBDiskPageManager::StoredPageCount() {
    return HeaderPageCount(TZDBLockWait::Retry);
}

int32_t TZDBDiskPageManager::HeaderPageCount(TZDBLockWait wait) {
    TZDBDatabaseLockGuard lock(front_, 20236, wait);
    front_.ReadHeader();
    return front_.Header().PageCount;
}

void TZDBDiskPageManager::UndoDeadCommit() {
    if (!MultiUser() || front_.IsReadOnly()) return;
    if (StoredState() == ZDBStateCommitting) TZDBDatabaseLockGuard lock(front_, 20230);
}

bool TZDBDiskPageManager::IsCachedPageValid(int32_t session, TZDBPage& page) {
    if (!MultiUser()) return true;
    int32_t stamp = 0;
    if (!dtpc_.CurrentStamp(session, stamp)) return false;
    const TZDBSessionStamp& entry = page.SessionStamp(session);
    return entry.Valid && entry.Stamp == stamp;
}

void TZDBDiskPageManager::MarkCachedPageValid(int32_t session, TZDBPage& page) {
    int32_t stamp = 0;
    if (MultiUser() && dtpc_.CurrentStamp(session, stamp))
        page.SessionStamp(session) = {stamp, true};
}

void TZDBDiskPageManager::InternalAddPage(TZDBPage& page) {
    CheckUsable();
    page.PageNo = TakeReservedPage();
    page.AllocateBuffer();
}

int32_t TZDBDiskPageManager::TakeReservedPage() {
    if (nextReserved_ == reserved_.size()) {
        const int32_t batch =
            handedOut_ < kSingleAllocations ? 1 : std::min(handedOut_, kMaxReserveBatch);
        std::vector<int32_t> pages;
        // The journal is made and written under DatabaseLock, where those looking for dead
        // writers' journals are.
        TZDBDatabaseLockGuard lock(front_, 20231);
        if (MultiUser()) {
            // Named after the maps are written: until then another process could take pages this
            // writer named but never marked, and lose them to its recovery of this journal.
            FreeSpace().AllocatePages(batch, pages);
            try {
                Taken(pages);
            } catch (...) {
                try {
                    FreeSpace().FreePages(pages);
                } catch (...) {
                    // Lost to free space, never handed out twice.
                }
                throw;
            }
        } else {
            // Nobody else changes a single-user file's maps: imaged before they are written.
            if (!protecting_) StartGeneration();
            FreeSpace().AllocatePages(
                batch, pages, [this](const std::vector<int32_t>& chosen) { Taken(chosen); });
        }
        reserved_ = std::move(pages);
        nextReserved_ = 0;
    }
    ++handedOut_;
    return reserved_[nextReserved_++];
}

void TZDBDiskPageManager::ReturnReservedPages() {
    try {
        if (nextReserved_ < reserved_.size() && !failed_) {
            const std::vector<int32_t> unused(
                reserved_.begin() + static_cast<std::ptrdiff_t>(nextReserved_), reserved_.end());
            Released(unused);
            FreeSpace().FreePages(unused);
        }
    } catch (...) {
        // Still marked used: handed out later or given back at the next commit or rollback.
        return;
    }
    reserved_.clear();
    nextReserved_ = 0;
    handedOut_ = 0;
}

void TZDBDiskPageManager::AfterCancelChanges() {
    // The journal stays as it is: rolled back, it would undo nothing committed.
    ReturnReservedPages();
}

void TZDBDiskPageManager::MarkPageFreed(int32_t pageNo) {
    // Marked in the file first, so that other processes holding it in their cache see it freed.
    uint8_t stamp[4];
    zdb::StoreLE<int32_t>(stamp, TZDBPageHeader::InvalidStamp);
    front_.File().WriteStrict(
        stamp, 20198, front_.PageOffset(pageNo) + TZDBPageHeader::ChangeStampOffset, sizeof stamp);
}

void TZDBDiskPageManager::InternalRemovePage(int32_t pageNo) {
    size_t done = 0;
    InternalRemovePages({pageNo}, done);
}

void TZDBDiskPageManager::InternalRemovePages(const std::vector<int32_t>& pages, size_t& done) {
    // After a failed commit the journal gives every page of this writer back.
    if (failed_) {
        done = pages.size();
        return;
    }
    for (int32_t pageNo : pages)
        FreeSpace().CheckNotMapPage(pageNo);
    Released(pages);
    for (int32_t pageNo : pages)
        MarkPageFreed(pageNo);
    // The unused reserve is not part of the batch: it goes back in ReturnReservedPages, after a
    // commit is complete, where a failure to give it back cannot fail the commit.
    FreeSpace().FreePages(pages);
    done = pages.size();
}

bool TZDBDiskPageManager::IsEnciphered(const TZDBPage& page) {
    return front_.IsEncrypted() && !FreeSpace().IsMapPage(page.PageNo);
}

void TZDBDiskPageManager::CheckRun(TZDBPage* const* pages, int32_t count) {
    for (int32_t i = 1; i < count; ++i)
        if (pages[i]->PageNo != pages[0]->PageNo + i)
            throw EZDBException("Invalid page number", 20064);
}

uint8_t* TZDBDiskPageManager::RunBuffer(int32_t count) {
    const size_t size = static_cast<size_t>(count) * static_cast<size_t>(PageSize());
    if (runBuffer_.size() < size) runBuffer_.resize(size);
    return runBuffer_.data();
}

void TZDBDiskPageManager::MarkUnreadable(TZDBPage& page) {
    std::memset(page.Buffer(), 0, static_cast<size_t>(page.PageSize()));
    page.InitHeader();
    page.PageHeader().SetChangeStamp(TZDBPageHeader::InvalidStamp);
}

void TZDBDiskPageManager::DecipherReadPage(TZDBPage& page) {
    if (!IsEnciphered(page)) return;
    const TZDBPageHeader header = page.PageHeader();
    // A damaged cipher id cannot decipher anything: the page is as bad as a wrong CRC.
    if (!ZDBIsValidCipherId(header.PageCipherId())) CrcFailed(page.PageNo);
    const size_t dataSize = static_cast<size_t>(page.DataSize());
    front_.Cipher(header.PageCipherId()).Decrypt(page.Data(), dataSize);
    if (ZDBCrc32(0, page.Data(), dataSize) != header.DataCRC()) CrcFailed(page.PageNo);
}

bool TZDBDiskPageManager::PassesReadChecks(const uint8_t* header, uint16_t expectedType) {
    const TZDBPageHeader read = PeekedHeader(header);
    return read.ChangeStamp() != TZDBPageHeader::InvalidStamp &&
           (expectedType == ptAny || read.PageType() == expectedType);
}

const uint8_t* TZDBDiskPageManager::StoredPageInPlace(int32_t pageNo, uint16_t expectedType) {
    // The mapping exists only for plain pages of a file nobody else changes; map pages are
    // refused by GetPage, which then reports it.
    if (pageNo < 0) return nullptr;
    const uint8_t* bytes =
        front_.File().MappedBytes(front_.PageOffset(pageNo), static_cast<uint32_t>(PageSize()));
    if (bytes == nullptr || FreeSpace().IsMapPage(pageNo)) return nullptr;
    return PassesReadChecks(bytes, expectedType) ? bytes : nullptr;
}

bool TZDBDiskPageManager::InternalReadStoredData(int32_t pageNo, int32_t pages,
                                                 const TZDBDataPiece* pieces, size_t count,
                                                 uint16_t expectedType) {
    // The same files as are read in place: plain pages (nothing to decipher) of a file nobody
    // else changes.
    if (!ReadsInPlace()) return false;
    const auto headerSize = static_cast<size_t>(HeaderSize());
    const int64_t dataSize = PageSize() - HeaderSize();
    storedHeaders_.resize(static_cast<size_t>(pages) * headerSize);
    skipped_.resize(static_cast<size_t>(dataSize));
    // Page by page: the header into storedHeaders_, then the data area cut at the pieces'
    // edges, bytes between pieces into skipped_.
    storedPieces_.clear();
    size_t next = 0;
    int64_t at = 0;
    for (int32_t i = 0; i < pages; ++i) {
        if (FreeSpace().IsMapPage(pageNo + i)) return false;
        storedPieces_.push_back({storedHeaders_.data() + i * headerSize, headerSize});
        const int64_t pageEnd = (i + 1) * dataSize;
        while (at < pageEnd && next < count) {
            const TZDBDataPiece& piece = pieces[next];
            if (at < piece.From) {
                const int64_t gap = std::min(piece.From, pageEnd) - at;
                storedPieces_.push_back({skipped_.data(), static_cast<size_t>(gap)});
                at += gap;
                continue;
            }
            const int64_t take = std::min(piece.From + piece.Size, pageEnd) - at;
            storedPieces_.push_back({piece.Out + (at - piece.From), static_cast<size_t>(take)});
            at += take;
            if (at == piece.From + piece.Size) ++next;
        }
    }
    if (!front_.File().ReadScattered(storedPieces_.data(), storedPieces_.size(),
                                     front_.PageOffset(pageNo)))
        return false;
    for (int32_t i = 0; i < pages; ++i)
        if (!PassesReadChecks(storedHeaders_.data() + i * headerSize, expectedType)) return false;
    return true;
}

void TZDBDiskPageManager::InternalReadPage(TZDBPage& page) {
    if (page.Buffer() == nullptr) page.ReserveBuffer();
    if (!front_.File().ReadBuffer(page.Buffer(), front_.PageOffset(page.PageNo),
                                  static_cast<uint32_t>(PageSize()))) {
        // Left for CheckReadPage to report.
        MarkUnreadable(page);
        return;
    }
    DecipherReadPage(page);
    page.LoadedFromDisk = true;
}

void TZDBDiskPageManager::InternalReadPages(TZDBPage* const* pages, int32_t count) {
    if (count == 1) return InternalReadPage(*pages[0]);
    CheckRun(pages, count);
    const size_t pageSize = static_cast<size_t>(PageSize());
    // Straight into the pages' own buffers: one call, no copy out of a staging buffer.
    std::vector<TOSPiece> pieces(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        if (pages[i]->Buffer() == nullptr) pages[i]->ReserveBuffer();
        pieces[static_cast<size_t>(i)] = {pages[i]->Buffer(), pageSize};
    }
    if (!front_.File().ReadScattered(pieces.data(), static_cast<size_t>(count),
                                     front_.PageOffset(pages[0]->PageNo))) {
        // The file got shorter than the header last said, or the read failed: the first page
        // alone, with its own error.
        InternalReadPage(*pages[0]);
        for (int32_t i = 1; i < count; ++i)
            MarkUnreadable(*pages[i]);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        TZDBPage& page = *pages[i];
        if (i == 0) {
            DecipherReadPage(page);
        } else {
            try {
                DecipherReadPage(page);
            } catch (const EZDBException&) {
                MarkUnreadable(page);
                continue;
            }
        }
        page.LoadedFromDisk = true;
    }
}

int32_t TZDBDiskPageManager::ReadAheadLimit(int32_t pageNo, int32_t wanted) {
    // In a shared file other processes write pages at any time, and callers that know a page is
    // not cached here read it without validation: a copy read ahead could be stale by then.
    if (MultiUser()) return 0;
    // Only this manager changes a single-user file, so the page count it last saw is current.
    const int64_t pageCount = front_.Header().PageCount;
    int32_t count = 0;
    while (count < wanted && pageNo + 1 + count < pageCount &&
           !FreeSpace().IsMapPage(pageNo + 1 + count))
        ++count;
    return count;
}

const uint8_t* TZDBDiskPageManager::PrepareWrite(TZDBPage& page, uint8_t* image) {
    TZDBPageHeader header = page.PageHeader();
    const int32_t stamp = header.ChangeStamp();
    // The freed/unreadable mark is never turned into a live stamp.
    if (stamp == TZDBPageHeader::InvalidStamp) throw EZDBException("Integer overflow", 30449);
    header.SetChangeStamp(stamp + 1 >= TZDBPageHeader::StampWrap ? 0 : stamp + 1);
    if (!IsEnciphered(page) || !page.EncipherOnWrite) return page.Buffer();
    const size_t dataSize = static_cast<size_t>(page.DataSize());
    header.SetPageCipherId(static_cast<uint8_t>(front_.CipherId()));
    header.SetDataCRC(ZDBCrc32(0, page.Data(), dataSize));
    // Enciphered in a copy: the cached page stays plain whatever happens to the write.
    std::memcpy(image, page.Buffer(), static_cast<size_t>(PageSize()));
    front_.Cipher(front_.CipherId()).Encrypt(image + ZDBPageHeaderSize, dataSize);
    return image;
}

void TZDBDiskPageManager::InternalWritePage(TZDBPage& page) {
    TZDBPage* one = &page;
    WriteRun(&one, 1);
}

void TZDBDiskPageManager::InternalWritePages(TZDBPage* const* pages, int32_t count) {
    WriteRun(pages, count);
    for (int32_t i = 0; i < count; ++i)
        pages[i]->Dirty = false;
}

void TZDBDiskPageManager::WriteRun(TZDBPage* const* pages, int32_t count) {
    CheckRun(pages, count);
    const size_t pageSize = static_cast<size_t>(PageSize());
    uint8_t* run = RunBuffer(count);
    savedHeaders_.resize(static_cast<size_t>(count) * ZDBPageHeaderSize);
    int32_t prepared = 0;
    try {
        const uint8_t* bytes = run;
        for (; prepared < count; ++prepared) {
            TZDBPage& page = *pages[prepared];
            std::memcpy(savedHeaders_.data() + prepared * ZDBPageHeaderSize, page.Header(),
                        ZDBPageHeaderSize);
            uint8_t* slot = run + prepared * pageSize;
            const uint8_t* image = PrepareWrite(page, slot);
            // A single plain page goes out from its own buffer, without a copy.
            if (count == 1)
                bytes = image;
            else if (image != slot)
                std::memcpy(slot, image, pageSize);
        }
        front_.File().WriteStrict(bytes, kPageWriteCode, front_.PageOffset(pages[0]->PageNo),
                                  static_cast<uint32_t>(count * pageSize));
    } catch (...) {
        // The stored pages did not change (as far as anybody relies on), so neither do the
        // cached headers; the one being prepared when it failed is put back too.
        for (int32_t i = 0; i < std::min(prepared + 1, count); ++i)
            std::memcpy(pages[i]->Header(), savedHeaders_.data() + i * ZDBPageHeaderSize,
                        ZDBPageHeaderSize);
        throw;
    }
}

void TZDBDiskPageManager::RemovePage(int32_t session, int32_t pageNo) {
    CheckUsable();
    FreeSpace().CheckNotMapPage(pageNo);
    TZDBPageManager::RemovePage(session, pageNo);
}

TZDBPage* TZDBDiskPageManager::GetPage(int32_t session, int32_t pageNo, bool validate,
                                       uint16_t expectedType) {
    CheckUsable();
    FreeSpace().CheckNotMapPage(pageNo);
    return TZDBPageManager::GetPage(session, pageNo, validate, expectedType);
}

void TZDBDiskPageManager::CheckReadPage(const TZDBPage& page, uint16_t expectedType) const {
    if (page.PageHeader().ChangeStamp() == TZDBPageHeader::InvalidStamp)
        throw EZDBException(20153,
                            "Cannot read page. It is freed or beyond the end of the file. "
                            "PageNo: %d",
                            {page.PageNo});
    TZDBPageManager::CheckReadPage(page, expectedType);
}

void TZDBDiskPageManager::RefreshCachedPage(TZDBPage& page, uint16_t expectedType) {
    // Single-user files change only through this manager; a dirty page holds this session's own
    // changes, which a read must not overwrite.
    if (!MultiUser() || page.Dirty) return;
    const int32_t stored = ReadPageStamp(page.PageNo);
    if (stored != TZDBPageHeader::InvalidStamp && stored == page.PageHeader().ChangeStamp()) return;
    // Changed, freed or unreadable: read again, and drop the page when that fails its checks.
    try {
        TZDBPage fresh(this, PageSize(), HeaderSize());
        fresh.PageNo = page.PageNo;
        InternalReadPage(fresh);
        CheckReadPage(fresh, expectedType);
        std::memcpy(page.Buffer(), fresh.Buffer(), static_cast<size_t>(PageSize()));
        page.LoadedFromDisk = true;
    } catch (...) {
        DiscardCachedPage(page);
        throw;
    }
}

void TZDBDiskPageManager::ApplyChanges(int32_t session) {
    CheckUsable();
    if (!HasChanges(session)) return;
    // Everything that can refuse the commit is checked before the file is touched.
    CheckChanges(session);
    TZDBDatabaseLockGuard lock(front_, 20213);
    const TZDBPageSession& record = *FindSession(session);
    const std::vector<int32_t> added = record.AddedPages;
    try {
        front_.ReadHeader();
        TZDBDatabaseHeader& header = front_.Header();
        // A file left at State 1 by a writer without a journal keeps telling so.
        const bool interrupted = header.State != ZDBStateConsistent;
        if (!protecting_) StartGeneration();
        committing_ = true;
        touched_ = false;
        ImageCommit(record);

        header.State = ZDBStateCommitting;
        front_.WriteHeader();
        TZDBPageManager::ApplyChanges(session);
        // Inside the commit, where the maps are imaged: a writer that dies after the commit
        // point has nothing left to give back.
        ReturnReservedPages();
        header.ChangeCounter =
            static_cast<int32_t>(static_cast<uint32_t>(header.ChangeCounter) + 1);
        header.State = interrupted ? ZDBStateCommitting : ZDBStateConsistent;
        front_.WriteHeader();
        front_.File().FlushFileBuffers();
        FinishCommit(added);
        committing_ = false;
    } catch (...) {
        committing_ = false;
        FailCommit();
        throw;
    }
}

void TZDBDiskPageManager::FinishCommit(const std::vector<int32_t>& committed) {
    for (int32_t pageNo : committed)
        pending_.erase(pageNo);
    // The commit point: the images are void from here on, and what is still taken is named.
    journal_.Reset(std::vector<int32_t>(pending_.begin(), pending_.end()));
    protecting_ = false;
}

void TZDBDiskPageManager::FailCommit() {
    // The database was not written by the commit: the generation stays open, its images still
    // the state of the last commit point.
    if (!touched_) return;
    // The cache holds pages of a commit that did not happen.
    failed_ = true;
    protecting_ = false;
    const std::string path = journal_.Path();
    journal_.Close(/*remove=*/false);
    recovering_ = true;
    try {
        TOSFile held;
        std::vector<int32_t> pending;
        if (TZDBRollbackJournal::RollBack(path, front_.File(), held, pending) ==
            TZDBRollbackJournal::TOutcome::RolledBack) {
            front_.ReadHeader();
            if (!pending.empty()) FreeSpace().FreeTakenPages(pending);
            TZDBRollbackJournal::Forget(path, held);
        }
    } catch (...) {
        // The journal stays, unlocked: the next writer to take DatabaseLock or open the
        // database rolls it back.
    }
    recovering_ = false;
}

void TZDBDiskPageManager::ImageFront() {
    if (!imaged_.insert(-1).second) return;
    const uint32_t size = static_cast<uint32_t>(TZDBDatabaseFront::LockAreaPosition);
    image_.resize(size);
    front_.File().ReadStrict(image_.data(), 10464, front_.DatabaseOffset(), size);
    journal_.AppendImage(front_.DatabaseOffset(), image_.data(), size);
}

void TZDBDiskPageManager::ImagePage(int64_t pageNo) {
    // A page this writer took for the commit was free before it: the journal gives it back.
    if (pending_.count(static_cast<int32_t>(pageNo)) != 0 || !imaged_.insert(pageNo).second) return;
    const int64_t at = front_.PageOffset(static_cast<int32_t>(pageNo));
    if (at >= generationSize_) return; // rolled back by giving the file its old size
    const auto size = static_cast<uint32_t>(std::min<int64_t>(PageSize(), generationSize_ - at));
    image_.resize(size);
    front_.File().ReadStrict(image_.data(), 10464, at, size);
    journal_.AppendImage(at, image_.data(), size);
}

void TZDBDiskPageManager::ImageCommit(const TZDBPageSession& record) {
    ImageFront();
    for (int32_t i = 0; i < record.DirtyPages.Count(); ++i)
        ImagePage(record.DirtyPages.Items(i)->PageNo);
    // Freed pages get the freed stamp; their map pages and those of the unused reserve change.
    std::vector<int32_t> freed = record.RemovedPages;
    freed.insert(freed.end(), reserved_.begin() + static_cast<std::ptrdiff_t>(nextReserved_),
                 reserved_.end());
    for (int32_t pageNo : record.RemovedPages)
        ImagePage(pageNo);
    ImageMapsOf(freed);
}

void TZDBDiskPageManager::BeforeWrite(int64_t position, uint32_t count) {
    if (!protecting_) return;
    const int64_t pageArea = front_.PageAreaPosition();
    if (position < pageArea) ImageFront();
    const int64_t end = position + static_cast<int64_t>(count);
    if (end > pageArea) {
        const int64_t first = (std::max(position, pageArea) - pageArea) / PageSize();
        const int64_t last = (end - 1 - pageArea) / PageSize();
        for (int64_t pageNo = first; pageNo <= last; ++pageNo)
            ImagePage(pageNo);
    }
    // What this write overwrites is undone by records that must be on disk before it is.
    journal_.Sync();
    if (committing_) touched_ = true;
}

int64_t TZDBDiskPageManager::PageBytePosition(int32_t pageNo, int32_t offset, int32_t count,
                                              int32_t nativeError) {
    if (offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > PageSize())
        throw EZDBException(nativeError, "Error - invalid page offset = %d, page size = %d",
                            {static_cast<int64_t>(offset) + count, PageSize()});
    return front_.PageOffset(pageNo) + offset;
}

void TZDBDiskPageManager::ReadPageBytes(void* buffer, int32_t pageNo, int32_t count,
                                        int32_t offset) {
    const int64_t position = PageBytePosition(pageNo, offset, count, 10476);
    front_.File().ReadStrict(buffer, 10474, position, static_cast<uint32_t>(count));
}

void TZDBDiskPageManager::WritePageBytes(const void* buffer, int32_t pageNo, int32_t count,
                                         int32_t offset) {
    const int64_t position = PageBytePosition(pageNo, offset, count, 10477);
    front_.File().WriteStrict(buffer, 10475, position, static_cast<uint32_t>(count));
}

bool TZDBDiskPageManager::LockPageByte(int32_t pageNo, int32_t offset) {
    return front_.File().LockByte(1, front_.PageOffset(pageNo) + offset);
}

bool TZDBDiskPageManager::UnlockPageByte(int32_t pageNo, int32_t offset) {
    return front_.File().UnlockByte(1, front_.PageOffset(pageNo) + offset);
}

bool TZDBDiskPageManager::IsPageByteLocked(int32_t pageNo, int32_t offset) {
    return front_.File().IsByteLocked(front_.PageOffset(pageNo) + offset);
}

bool TZDBDiskPageManager::IsPageRegionLocked(int32_t pageNo, int32_t offset, int32_t count) {
    return front_.File().IsRegionLocked(static_cast<uint32_t>(count),
                                        front_.PageOffset(pageNo) + offset);
}

int32_t TZDBDiskPageManager::ReadPageStamp(int32_t pageNo) {
    try {
        uint8_t stamp[4];
        front_.File().ReadStrict(stamp, 20197,
                                 front_.PageOffset(pageNo) + TZDBPageHeader::ChangeStampOffset,
                                 sizeof stamp);
        return zdb::LoadLE<int32_t>(stamp);
    } catch (const EZDBException&) {
        return TZDBPageHeader::InvalidStamp;
    }
}
