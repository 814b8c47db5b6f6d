/*
 * Keeps a list of held table and record locks for each connection slot, and mirrors the locks that
 * others must see into each table's shared lock file, under that file's own file lock. Every
 * operation enters the manager's recursive mutex through TSection, which leaves the mutex around
 * each sleep so other threads can proceed while one waits. A request is first settled from the
 * slot's list, by re-entry or by a stronger lock already held, and only then goes to the file
 * through a bounded series of attempts. In exclusive mode, table locks are granted and released
 * without any bookkeeping.
 */
#include "engine/storage/DatabaseTableLockManager.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBQuietly.h"
#include "engine/storage/TableLockKind.h"
#include "engine/storage/TableLocksFile.h"
#include "platform/os/OSRandom.h"
#include "platform/os/OSTime.h"

#include <algorithm>

// The manager's critical section as one operation holds it: entered unless the caller holds it
// already, left on every exit, and left around each sleep.
class TZDBDatabaseTableLockManager::TSection {
public:
    // When nested is set, the caller's own TSection already holds the mutex, so this one neither
    // locks nor unlocks, and its Sleep keeps the mutex held.
    TSection(std::recursive_mutex& mutex, bool nested) : mutex_(mutex), owned_(!nested) {
        if (owned_) mutex_.lock();
    }
    ~TSection() {
        if (owned_) mutex_.unlock();
    }
    TSection(const TSection&) = delete;
    TSection& operator=(const TSection&) = delete;

    void Sleep(uint32_t milliseconds) {
        if (owned_) mutex_.unlock();
        OSSleep(milliseconds);
        if (owned_) mutex_.lock();
    }

private:
    std::recursive_mutex& mutex_;
    bool owned_;
};

namespace {

// Holds a lock file's file lock (already taken) until the scope ends, unless kept.
class TFileLockScope {
public:
    explicit TFileLockScope(TZDBTableLocksFile& file) : file_(file) {}
    // Keep leaves the file lock held after the scope ends, which is how an exclusive table lock
    // stays taken.
    ~TFileLockScope() {
        if (!kept_) ZDBQuietly([&] { file_.UnlockFile(); });
    }
    TFileLockScope(const TFileLockScope&) = delete;
    TFileLockScope& operator=(const TFileLockScope&) = delete;

    void Keep() { kept_ = true; }

private:
    TZDBTableLocksFile& file_;
    bool kept_ = false;
};

} // namespace

// A negative connection count gives no slots, so every slot lookup then throws 20200.
TZDBDatabaseTableLockManager::TZDBDatabaseTableLockManager(TZDBDiskPageManager& pageManager,
                                                           int32_t maxConnections, bool exclusive)
    : pageManager_(pageManager), exclusive_(exclusive),
      lists_(static_cast<size_t>(std::max(maxConnections, 0))),
      waits_{ZDBTableLockWait(tlkCommitWriteLock), ZDBTableLockWait(tlkEditLock), {}} {}

// Valid slots run from 0 to maxConnections - 1.
TZDBTableLockList& TZDBDatabaseTableLockManager::List(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(lists_.size()))
        throw EZDBException("Cannot set table lock. Try to repair database or to increase number "
                            "of allowed connections",
                            20200);
    return lists_[static_cast<size_t>(slot)];
}

const std::vector<TZDBTableLockEntry>& TZDBDatabaseTableLockManager::Locks(int32_t slot) {
    std::lock_guard guard(mutex_);
    return List(slot).Entries();
}

// Both callers hold the mutex already. The ids are copied out so that those callers can change the
// list while they walk the ids.
std::vector<int32_t> TZDBDatabaseTableLockManager::FilesWith(int32_t slot, uint8_t kind) {
    std::vector<int32_t> files;
    for (const TZDBTableLockEntry& entry : List(slot).Entries())
        if (entry.Kind == kind) files.push_back(entry.FileId);
    return files;
}

// The order of checks is re-entry, then coverage by a lock the slot already holds, then the lock
// file. With waitMs 100, each retry sleeps 50 plus OSRandom(50), so competing waiters spread out.
// When tries is 0, the method returns false without any attempt.
bool TZDBDatabaseTableLockManager::SetTableLock(int32_t slot, uint8_t kind, bool relaxed,
                                                bool nested, uint32_t waitMs, uint32_t tries,
                                                TZDBTableLocksFile& lockFile) {
    if (exclusive_) return true;
    TSection section(mutex_, nested);
    TZDBTableLockList& list = List(slot);
    const int32_t fileId = lockFile.FileId();
    if (TZDBTableLockEntry* entry = list.Find(kind, fileId)) {
        if (kind == tlkEditLock) return false; // an edit lock is not re-entrant
        ++entry->UseCount;
        return true;
    }
    // A stronger lock held by this slot covers this request, so the lock is recorded in memory
    // only (InFile false), to be written to the file if the stronger lock goes first.
    if (list.Covers(kind, fileId)) {
        list.Add(kind, fileId, false);
        return true;
    }
    for (uint32_t attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) section.Sleep(waitMs / 2 + OSRandom(waitMs / 2));
        // Both a failed file lock and a conflict reported by CanLock only use up an attempt; only
        // a failed write after CanLock succeeded throws.
        if (!lockFile.LockFile()) continue;
        TFileLockScope fileLock(lockFile);
        if (!lockFile.CanLock(slot, kind, relaxed)) continue;
        if (kind == tlkExclusiveLock)
            fileLock.Keep(); // the exclusive lock is the file lock
        else if (!lockFile.SetLock(slot, kind))
            throw EZDBException("Cannot set table lock", 20203);
        // InFile true marks that releasing this lock must also clear it from the file.
        list.Add(kind, fileId, true);
        return true;
    }
    return false;
}

// Remove lowers the use count unless force is set. The file changes only when the entry is deleted
// and was in the file. If the file cannot be updated within the release tries, the entry is added
// back, so the list still matches the file.
bool TZDBDatabaseTableLockManager::ReleaseTableLock(int32_t slot, uint8_t kind, bool force,
                                                    bool onlyIfHeld, TZDBTableLocksFile& lockFile) {
    if (exclusive_) return true;
    TSection section(mutex_, false);
    TZDBTableLockList& list = List(slot);
    const int32_t fileId = lockFile.FileId();
    if (onlyIfHeld && !list.Has(kind, fileId)) return true;
    const TZDBTableLockList::TRemoved removed = list.Remove(kind, fileId, force);
    if (!removed.Deleted || !removed.InFile) return true;

    // Covered locks are written to the file before this one is cleared, so no lock of this slot is
    // ever missing from the file. If the file lock cannot be had, the release fails.
    bool released = TransferCoveredLocks(section, slot, kind, lockFile);
    if (released) {
        released = false;
        for (uint32_t attempt = 0; attempt < waits_.Release.Tries && !released; ++attempt) {
            if (attempt > 0) section.Sleep(waits_.Release.DelayMs);
            // The exclusive lock is the file lock itself, so giving the file lock back is the
            // release.
            if (kind == tlkExclusiveLock) {
                released = lockFile.UnlockFile();
                continue;
            }
            if (!lockFile.LockFile()) continue;
            TFileLockScope fileLock(lockFile);
            if (!lockFile.ClearLock(slot, kind)) throw EZDBException("Cannot unlock table", 20204);
            released = true;
        }
    }
    if (!released) list.Add(kind, fileId, true);
    return released;
}

// Writes to the file each lock of this slot on the same table that kind covers but that was held
// only in memory, and marks it InFile. Record locks go through LockRecordInFile and the others
// through SetLock. Returns false only when the file lock cannot be had within the release tries.
bool TZDBDatabaseTableLockManager::TransferCoveredLocks(TSection& section, int32_t slot,
                                                        uint8_t kind,
                                                        TZDBTableLocksFile& lockFile) {
    // The exclusive holder has the file lock already.
    bool haveFileLock = kind == tlkExclusiveLock;
    for (uint32_t attempt = 0; attempt < waits_.Release.Tries && !haveFileLock; ++attempt) {
        if (attempt > 0) section.Sleep(waits_.Release.DelayMs);
        haveFileLock = lockFile.LockFile();
    }
    if (!haveFileLock) return false;
    TFileLockScope fileLock(lockFile);
    // An exclusive lock keeps the file lock, because the caller still has to give it up as the
    // release itself.
    if (kind == tlkExclusiveLock) fileLock.Keep();

    const int32_t fileId = lockFile.FileId();
    for (TZDBTableLockEntry& entry : List(slot).Entries()) {
        if (entry.FileId != fileId || entry.InFile || !ZDBTableLockCovers(kind, entry.Kind))
            continue;
        const bool set = entry.Kind == tlkRecordLock ? lockFile.LockRecordInFile(slot, entry.Record)
                                                     : lockFile.SetLock(slot, entry.Kind);
        if (!set) throw EZDBException("Cannot set table lock", 20203);
        entry.InFile = true;
    }
    return true;
}

// A slot holds one record lock per table, so a second request fails at once. Under the slot's
// exclusive lock, the record is taken in memory only. The total wait is capped at waitMs * tries
// from the start: with waitMs 200 and tries 5, no attempt starts after 1000 ms, even when
// file-lock calls were slow.
bool TZDBDatabaseTableLockManager::LockRecord(int32_t slot, TZDBTableLocksFile& lockFile,
                                              uint32_t waitMs, uint32_t tries,
                                              const TZDBRecordID& record) {
    TSection section(mutex_, false);
    const uint64_t start = OSTickCount();
    TZDBTableLockList& list = List(slot);
    const int32_t fileId = lockFile.FileId();
    if (list.Has(tlkRecordLock, fileId)) return false;
    if (list.Has(tlkExclusiveLock, fileId)) {
        list.Add(tlkRecordLock, fileId, false, record);
        return true;
    }
    for (uint32_t attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) {
            if (OSTickCount() - start >= static_cast<uint64_t>(waitMs) * tries) break;
            section.Sleep(waitMs);
        }
        if (!lockFile.LockFile()) continue;
        TFileLockScope fileLock(lockFile);
        if (lockFile.IsRecordLockedByOthers(slot, record)) continue;
        if (!lockFile.LockRecordInFile(slot, record))
            throw EZDBException("Cannot lock record", 20205);
        list.Add(tlkRecordLock, fileId, true, record);
        return true;
    }
    return false;
}

bool TZDBDatabaseTableLockManager::UnlockRecord(int32_t slot, TZDBTableLocksFile& lockFile,
                                                const TZDBRecordID&) {
    TSection section(mutex_, false);
    TZDBTableLockList& list = List(slot);
    const int32_t fileId = lockFile.FileId();
    const TZDBTableLockEntry* entry = list.Find(tlkRecordLock, fileId);
    if (entry == nullptr) return false;
    // The record is taken from the list entry and copied before Remove, so that it can be put back
    // if the file cannot be cleared.
    const TZDBRecordID locked = entry->Record;
    // A record lock held under an exclusive lock was never in the file, so removing it from the
    // list is enough.
    if (!list.Remove(tlkRecordLock, fileId, true).InFile) return true;
    for (uint32_t attempt = 0; attempt < waits_.Release.Tries; ++attempt) {
        if (attempt > 0) section.Sleep(waits_.Release.DelayMs);
        if (!lockFile.LockFile()) continue;
        TFileLockScope fileLock(lockFile);
        if (!lockFile.UnlockRecordInFile(slot)) throw EZDBException("Cannot unlock record", 20206);
        return true;
    }
    // Still set in the file, so still held.
    list.Add(tlkRecordLock, fileId, true, locked);
    return false;
}

// Takes a commit-write lock on every table where the slot holds a transaction edit lock, all or
// nothing. Passing nested as true makes SetTableLock reuse this section's hold on the mutex.
bool TZDBDatabaseTableLockManager::AcquireCommitLocks(int32_t slot) {
    TSection section(mutex_, false);
    TZDBTableLockList& list = List(slot);
    if (list.Empty()) return true;
    const TZDBTableLockWait wait = waits_.CommitWrite;
    bool acquired = true;
    for (int32_t fileId : FilesWith(slot, tlkTransactionEditLock)) {
        if (list.Has(tlkCommitWriteLock, fileId) || list.Covers(tlkCommitWriteLock, fileId))
            continue;
        // Each table's lock file is opened afresh from the page manager by file id.
        TZDBTableLocksFile lockFile(pageManager_);
        lockFile.Open(fileId);
        if (!SetTableLock(slot, tlkCommitWriteLock, true, true, wait.WaitMs, wait.Tries,
                          lockFile)) {
            acquired = false;
            break;
        }
    }
    if (acquired) return true;
    // All or nothing: the commit-write locks taken so far go again.
    for (int32_t fileId : FilesWith(slot, tlkCommitWriteLock)) {
        TZDBTableLocksFile lockFile(pageManager_);
        lockFile.Open(fileId);
        ReleaseTableLock(slot, tlkCommitWriteLock, false, false, lockFile);
        // ReleaseTableLock adds back any entry it could not clear from the file, so an entry still
        // listed means the file still holds it.
        if (list.Has(tlkCommitWriteLock, fileId))
            throw EZDBException("Some table locks still exist", 20234);
    }
    return false;
}

// Returns false before releasing anything if an edit lock for a locked record cannot be had.
bool TZDBDatabaseTableLockManager::ReleaseTransactionLocks(int32_t slot) {
    TSection section(mutex_, false);
    TZDBTableLockList& list = List(slot);
    const TZDBTableLockWait wait = waits_.Edit;
    // Records still locked keep their table under an edit lock of their own. One held already
    // (also under an exclusive lock) serves: asking again would fail, edit locks not being
    // re-entrant, and the transaction's locks would never go.
    for (int32_t fileId : FilesWith(slot, tlkRecordLock)) {
        if (list.Has(tlkEditLock, fileId)) continue;
        TZDBTableLocksFile lockFile(pageManager_);
        lockFile.Open(fileId);
        if (!SetTableLock(slot, tlkEditLock, true, true, wait.WaitMs, wait.Tries, lockFile))
            return false;
    }
    // The entries are copied because ReleaseTableLock changes the list. With force set, each entry
    // goes whatever its use count.
    std::vector<TZDBTableLockEntry> transaction;
    for (const TZDBTableLockEntry& entry : list.Entries())
        if (entry.Kind == tlkTransactionEditLock || entry.Kind == tlkCommitWriteLock)
            transaction.push_back(entry);
    for (const TZDBTableLockEntry& entry : transaction) {
        TZDBTableLocksFile lockFile(pageManager_);
        lockFile.Open(entry.FileId);
        ReleaseTableLock(slot, entry.Kind, true, false, lockFile);
    }
    return true;
}

// Releases everything the slot holds. The entries are copied because each release changes the
// list. onlyIfHeld is true, so an entry already removed by an earlier step is skipped.
void TZDBDatabaseTableLockManager::ReleaseSlot(int32_t slot) {
    TSection section(mutex_, false);
    // Record locks first: releasing a table lock may set covered record locks in the file.
    std::vector<TZDBTableLockEntry> entries = List(slot).Entries();
    // stable_partition moves the record locks to the front and keeps the relative order of the
    // other entries.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const TZDBTableLockEntry& e) { return e.Kind == tlkRecordLock; });
    for (const TZDBTableLockEntry& entry : entries) {
        TZDBTableLocksFile lockFile(pageManager_);
        lockFile.Open(entry.FileId);
        if (entry.Kind == tlkRecordLock)
            UnlockRecord(slot, lockFile, entry.Record);
        else
            ReleaseTableLock(slot, entry.Kind, true, true, lockFile);
    }
}
