#pragma once
// TZDBDiskPageManager: the page manager of a database file. On top of the cache and session
// bookkeeping of TZDBPageManager it takes page numbers from the free-space manager, reads and
// writes pages at their file offsets, enciphers page data when the database has a password, and
// in multi-user mode decides when a cached page must be read again.
//
// Contract:
// - A commit is atomic and durable through the rollback journal (TZDBRollbackJournal): under
//   DatabaseLock, the images of everything it will overwrite (the front area, pages that existed
//   before it, the map pages it changes) are in the journal and synced before the first write;
//   then State 1, the pages, the maps, State 2 with ChangeCounter + 1 are written and the file
//   synced; emptying the journal is the commit point. Any write of the commit to a place not
//   imaged yet (BeforeWrite) is imaged and synced first. Pages new to the commit are not imaged:
//   they were free before it and the journal gives them back.
// - A writer that dies never leaks the pages it took for changes it did not commit. A single-user
//   writer (the only one changing the file) opens a journal generation at its first change of the
//   maps since the last commit point and images the front area and map pages before it writes
//   them, so rolling back the generation frees whatever it took. A multi-user writer cannot undo
//   maps other writers change too: it names the pages it takes in the journal (A records, synced
//   under the same DatabaseLock right after marking them) and those it gives back outside a commit
//   (F, synced before they are freed), and rolling back frees the named pages still marked used.
// - At open, under DatabaseLock, every journal of a dead writer is rolled back (the commit it
//   was making undone, its pages given back) before anything is read; a multi-user writer does
//   the same whenever it takes DatabaseLock and finds State 1 (a live committer would hold the
//   lock, so that one died). A journal of a live writer is never touched. A file at State 1 with
//   no journal (not written by this engine) still opens with RepairNeeded, and a commit to it
//   leaves State at 1.
// - A commit that fails after its first write to the database rolls itself back from the
//   journal at once, or leaves the journal to whoever opens the database next; either way this
//   manager refuses all further work ("Cannot continue after a failed commit", 20199): its cache
//   holds pages of a commit that did not happen, so the database must be opened again.
// - Enciphering works on a copy: the cached page always holds plain data. Each page records the
//   cipher it was written with, so pages stay readable after the database's cipher changes.
// - A page that fails its CRC or type check, or that is freed or unreadable, is never kept in the
//   cache.
// - Map pages are never handed out (GetPage, RemovePage refuse them) and never enciphered.
// - Runs of pages with consecutive numbers are written and read with one system call each,
//   through a staging buffer (enciphered pages are enciphered straight into it). Only a
//   single-user file is read ahead.
// - Once its owner knows that no other process can change the file (single-user, writable, and
//   every connection slot held), a file whose pages are stored plain is mapped for reading
//   (StartReadingInPlace): pages nobody holds are shown in place to PeekPage after the checks a
//   read gets. Pages read into the cache are still read with a system call: on first touch a
//   mapped page costs more than reading it (the page tables are filled then), so the mapping
//   pays only for pages read again and again in place, as scans do. Only bytes below the file
//   size this process knows are touched; anything else goes the ordinary way, with its errors.
// - New page numbers come from a reserve taken from free space in batches that grow while pages
//   keep being added (one DatabaseLock per batch instead of one per page). Reserved numbers are
//   marked used in the file, so no other process can take them; the unused rest is given back at
//   every commit and rollback and when the database closes.
#include "engine/storage/DatabaseFront.h"
#include "engine/storage/DatabaseLockGuard.h"
#include "engine/storage/DiskTablePagesCacheManager.h"
#include "engine/storage/FreeSpaceManager.h"
#include "engine/storage/PageManager.h"
#include "engine/storage/RollbackJournal.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class TZDBPassword;

class TZDBDiskPageManager : public TZDBPageManager, private IZDBWriteGuard {
public:
    TZDBDiskPageManager();
    // Gives back reserved page numbers; errors are dropped (the numbers stay marked used).
    ~TZDBDiskPageManager() override;

    // File level: the front area and the free-space manager.
    void CreateDatabase(const std::string& fileName, const TZDBPassword& password,
                        uint16_t extentSize, uint16_t pageSize);
    void OpenDatabase(const std::string& fileName, TZDBPassword& password, bool& multiUser,
                      bool exclusive, bool& repairNeeded, bool& readOnly);
    void CloseDatabase();
    bool IsEncrypted() const { return front_.IsEncrypted(); }
    TZDBDatabaseFront& Front() { return front_; }
    // "Error - database file is not opened." (10459) while closed.
    TZDBDatabaseFreeSpaceManager& FreeSpace();
    TZDBDiskTablePagesCacheManager& DTPC() { return dtpc_; }
    // Maps the file for reading pages in place, for an owner that knows no other process can
    // change it now or later; refused (false) for a multi-user, read-only or enciphered opening,
    // and when the mapping cannot be made. True when the file is mapped.
    bool StartReadingInPlace();
    // Whether pages are read in place from a mapping of the file.
    bool ReadsInPlace() const override { return front_.File().IsMapped(); }
    // Pages are read the ordinary way from now on (the file turned out to be shared after all).
    void StopReadingInPlace() { front_.File().DropMapping(); }
    // Page numbers reserved for new pages and not yet handed out.
    int32_t ReservedPageCount() const {
        return static_cast<int32_t>(reserved_.size() - nextReserved_);
    }
    // The rollback journal's file name for this opening.
    const std::string& JournalPath() const { return journal_.Path(); }
    // Whether a commit failed and the database must be opened again.
    bool Failed() const { return failed_; }

    // Slots.
    int32_t GetPageCount() override;
    // The header's page count for checks made while opening a table: DatabaseLock is waited for
    // as every lock is (another process may be committing), not tried once as GetPageCount does.
    int32_t StoredPageCount();
    // Multi-user: a commit that a dead process left half-written is undone before this process
    // reads what it wrote. Called with a table lock just taken: a live writer holds DatabaseLock
    // through its commit, so waiting for that lock waits for it, and taking it undoes a dead
    // one's (DatabaseLocked).
    void UndoDeadCommit();
    bool IsCachedPageValid(int32_t session, TZDBPage& page) override;
    void MarkCachedPageValid(int32_t session, TZDBPage& page) override;
    void InternalAddPage(TZDBPage& page) override;
    void InternalRemovePage(int32_t pageNo) override;
    void InternalReadPage(TZDBPage& page) override;
    void InternalWritePage(TZDBPage& page) override;
    void RemovePage(int32_t session, int32_t pageNo) override;
    TZDBPage* GetPage(int32_t session, int32_t pageNo, bool validate,
                      uint16_t expectedType) override;
    void ApplyChanges(int32_t session) override;

    // Bytes inside a page, straight from and to the file (direct-access internal files).
    void ReadPageBytes(void* buffer, int32_t pageNo, int32_t count, int32_t offset);
    void WritePageBytes(const void* buffer, int32_t pageNo, int32_t count, int32_t offset);
    bool LockPageByte(int32_t pageNo, int32_t offset);
    bool UnlockPageByte(int32_t pageNo, int32_t offset);
    bool IsPageByteLocked(int32_t pageNo, int32_t offset);
    bool IsPageRegionLocked(int32_t pageNo, int32_t offset, int32_t count);
    // The stored ChangeStamp of a page; 0x7FFFFFFF when it cannot be read.
    int32_t ReadPageStamp(int32_t pageNo);

protected:
    void RefreshCachedPage(TZDBPage& page, uint16_t expectedType) override;
    void AfterCancelChanges() override;
    void InternalWritePages(TZDBPage* const* pages, int32_t count) override;
    // Marks every page freed in the file, then frees them under one lock.
    void InternalRemovePages(const std::vector<int32_t>& pages, size_t& done) override;
    void InternalReadPages(TZDBPage* const* pages, int32_t count) override;
    int32_t ReadAheadLimit(int32_t pageNo, int32_t wanted) override;
    void CheckReadPage(const TZDBPage& page, uint16_t expectedType) const override;
    bool InternalReadStoredData(int32_t pageNo, int32_t pages, const TZDBDataPiece* pieces,
                                size_t count, uint16_t expectedType) override;
    const uint8_t* StoredPageInPlace(int32_t pageNo, uint16_t expectedType) override;

private:
    bool IsEnciphered(const TZDBPage& page);
    // The checks of a page read from storage that can be made on its header bytes alone (not
    // freed or unreadable, of the expected type); the errors are GetPage's to report.
    static bool PassesReadChecks(const uint8_t* header, uint16_t expectedType);
    // "Invalid page number" (20064) unless the pages' numbers follow each other.
    static void CheckRun(TZDBPage* const* pages, int32_t count);
    // The staging buffer, at least `count` pages long.
    uint8_t* RunBuffer(int32_t count);
    // The header changes of a write (next stamp; for an enciphered page the cipher id and the
    // data CRC) and the bytes to write: the page's own buffer, or for an enciphered page its
    // enciphered image made in `image` (one page long).
    const uint8_t* PrepareWrite(TZDBPage& page, uint8_t* image);
    // Writes pages with consecutive numbers with one system call; on an error their headers are
    // as before.
    void WriteRun(TZDBPage* const* pages, int32_t count);
    // Deciphers a page just read and checks its data CRC (30446).
    void DecipherReadPage(TZDBPage& page);
    // The state of a page that could not be read: the initial header with the freed/unreadable
    // stamp, for CheckReadPage to report.
    static void MarkUnreadable(TZDBPage& page);
    void MarkPageFreed(int32_t pageNo);
    int64_t PageBytePosition(int32_t pageNo, int32_t offset, int32_t count, int32_t nativeError);
    void Opened(bool multiUser);
    // "Cannot continue after a failed commit" (20199) once a commit failed.
    void CheckUsable() const;
    int32_t TakeReservedPage();
    // Pages taken from free space for this writer, before (single-user) or right after
    // (multi-user) their map bits are written: imaged or named in the journal.
    void Taken(const std::vector<int32_t>& pages);
    // Pages about to go back to free space: their maps imaged, or the pages named.
    void Released(const std::vector<int32_t>& pages);
    // Opens a journal generation: B record with the file's size; BeforeWrite images from now on.
    void StartGeneration();
    // The map pages holding the entries of these pages.
    void ImageMapsOf(const std::vector<int32_t>& pages);
    // Rolls back the journals of dead writers (under DatabaseLock); true when one was.
    bool RecoverDeadJournals();
    // Called with DatabaseLock newly taken.
    void DatabaseLocked();
    // The header's State byte as the file holds it now.
    uint8_t StoredState();
    // The header's page count, read under DatabaseLock taken as `wait` says.
    int32_t HeaderPageCount(TZDBLockWait wait);
    // The commit's images: the front area, the session's dirty and removed pages that existed
    // before, the map pages its frees change; synced before the first write.
    void ImageCommit(const TZDBPageSession& record);
    void ImagePage(int64_t pageNo);
    void ImageFront();
    void BeforeWrite(int64_t position, uint32_t count) override;
    // After a commit's failure: undo it from the journal now if that works, and refuse all
    // further work.
    void FailCommit();
    void FinishCommit(const std::vector<int32_t>& committed);
    // Frees the reserved numbers not handed out; on an error they stay reserved for later.
    void ReturnReservedPages();

    TZDBDatabaseFront front_;
    std::unique_ptr<TZDBDatabaseFreeSpaceManager> freeSpace_;
    TZDBDiskTablePagesCacheManager dtpc_;
    // Page runs on their way to the file.
    std::vector<uint8_t> runBuffer_;
    // The headers of a run being written, put back when the write fails.
    std::vector<uint8_t> savedHeaders_;
    // Where ReadStoredData puts the headers of the pages it reads and the bytes it skips, and
    // the pieces of its read.
    std::vector<uint8_t> storedHeaders_;
    std::vector<uint8_t> skipped_;
    std::vector<TOSPiece> storedPieces_;
    // Reserved page numbers in ascending order; those before nextReserved_ were handed out.
    std::vector<int32_t> reserved_;
    size_t nextReserved_ = 0;
    // Pages handed out since the reserve was last given back: the next batch's size.
    int32_t handedOut_ = 0;

    TZDBRollbackJournal journal_;
    // Pages taken from free space and not committed (the journal's A less F).
    std::set<int32_t> pending_;
    // A journal generation is open: BeforeWrite images what is overwritten. The file's size when
    // it opened, and the places imaged (-1 the front area, else page numbers).
    bool protecting_ = false;
    int64_t generationSize_ = 0;
    // A commit is writing, and whether it wrote to the database yet.
    bool committing_ = false;
    bool touched_ = false;
    std::unordered_set<int64_t> imaged_;
    std::vector<uint8_t> image_;
    bool failed_ = false;
    bool recovering_ = false;
};
