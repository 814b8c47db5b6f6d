#pragma once
// TZDBDatabaseTableLockManager: table and record locks of a multi-user database, per connection
// slot. Each slot's TZDBTableLockList counts nested requests and grants a request for free when
// the slot already holds a lock that covers it; only the first real request sets a byte in the
// table's lock file (TZDBTableLocksFile), and only the last release clears it.
//
// Contract:
// - Failing to get a lock within the caller's tries is not an error: the result is false and the
//   caller reports it. Inconsistencies between the lists and the file raise.
// - Every lock taken is released on every path: the lock file's file lock is never kept after an
//   operation (except by the exclusive kind, whose lock it is), also when the operation raises.
// - A database opened exclusively grants and releases table locks without touching anything.
// - Thread-safe: one critical section guards the lists; it is left during every sleep between
//   tries (unless the caller holds it, `nested`), so other threads can release locks meanwhile.
#include "engine/storage/LockRetry.h"
#include "engine/storage/RecordID.h"
#include "engine/storage/TableLockKind.h"
#include "engine/storage/TableLockList.h"

#include <cstdint>
#include <mutex>
#include <vector>

class TZDBDiskPageManager;
class TZDBTableLocksFile;

class TZDBDatabaseTableLockManager {
public:
    TZDBDatabaseTableLockManager(TZDBDiskPageManager& pageManager, int32_t maxConnections,
                                 bool exclusive);

    // `relaxed`: a transaction edit lock ignores other slots' edit locks. `nested`: the caller
    // holds the critical section already. Between tries it waits a random time from half
    // `waitMs` up to `waitMs`.
    bool SetTableLock(int32_t slot, uint8_t kind, bool relaxed, bool nested, uint32_t waitMs,
                      uint32_t tries, TZDBTableLocksFile& lockFile);
    // One use less (all uses when `force`); with `onlyIfHeld` a lock the slot does not hold is
    // no error. False when the byte could not be cleared (the lock is then kept).
    bool ReleaseTableLock(int32_t slot, uint8_t kind, bool force, bool onlyIfHeld,
                          TZDBTableLocksFile& lockFile);
    // One record per slot and table; waits exactly `waitMs` between tries and gives up once
    // waitMs x tries have passed.
    bool LockRecord(int32_t slot, TZDBTableLocksFile& lockFile, uint32_t waitMs, uint32_t tries,
                    const TZDBRecordID& record);
    bool UnlockRecord(int32_t slot, TZDBTableLocksFile& lockFile, const TZDBRecordID& record);
    // Before a commit writes: a commit-write lock on every table the slot's transaction edited.
    bool AcquireCommitLocks(int32_t slot);
    // After a commit, and on rollback: the transaction's edit and commit locks go.
    bool ReleaseTransactionLocks(int32_t slot);
    // The slot's connection is going: whatever it still holds is given up.
    void ReleaseSlot(int32_t slot);

    const std::vector<TZDBTableLockEntry>& Locks(int32_t slot);
    int32_t MaxConnections() const { return static_cast<int32_t>(lists_.size()); }

    // The waits of the manager's own requests: commit-write locks before a commit, edit locks
    // kept for locked records after it, and releases, which must not give up early.
    struct TWaits {
        TZDBTableLockWait CommitWrite;
        TZDBTableLockWait Edit;
        TZDBLockRetry Release;
    };
    TWaits& Waits() { return waits_; }

private:
    class TSection;

    TZDBTableLockList& List(int32_t slot);
    bool TransferCoveredLocks(TSection& section, int32_t slot, uint8_t kind,
                              TZDBTableLocksFile& lockFile);
    // The ids of the slot's lock files that hold an entry of the kind.
    std::vector<int32_t> FilesWith(int32_t slot, uint8_t kind);

    TZDBDiskPageManager& pageManager_;
    bool exclusive_;
    std::vector<TZDBTableLockList> lists_;
    std::recursive_mutex mutex_;
    TWaits waits_;
};
