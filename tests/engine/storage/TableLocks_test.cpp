// Table and record locks between connection slots of one process and of other processes.
#include "engine/storage/DatabaseTableLockManager.h"
#include "engine/storage/TableLockKind.h"
#include "engine/storage/TableLocksFile.h"

#include "SystemFilesTestSupport.h"

#include <gtest/gtest.h>

namespace {

// This session id is used only to commit the creation of lock files.
constexpr int32_t kSystem = TZDBPageManager::SystemSession;

// Lock file ids of the test's table, made once per database.
int32_t CreateLockFile(TZDBDiskDatabaseData& data, int32_t connections) {
    TZDBTableLocksFile file(data.PageManager());
    const int32_t id = file.Create(connections);
    // The new file is committed before any slot uses it, and the child processes below open this
    // same id from their own database user.
    data.Commit(kSystem, false);
    return id;
}

// Two multi-user sessions of this process (slots 0 and 1) on one database data object.
class TableLocks : public ::testing::Test {
protected:
    // Registration order decides the slots: first becomes slot 0 and second becomes slot 1.
    // Rollback and Commit of first.SessionID act on the locks of slot 0.
    TableLocks() : path(dir.File("locks.zdb")), data(path, false, kDefaultSlots, {}, 4096, 8) {
        CreateDatabaseFile(path);
        for (TZDBSessionRegistration* session : {&first, &second}) {
            session->MultiUser = true;
            data.RegisterSession(*session);
        }
        ShortenWaits(data);
        lockFileId = CreateLockFile(data, kDefaultSlots);
        locks = std::make_unique<TZDBTableLocksFile>(data.PageManager());
        locks->Open(lockFileId);
    }
    // Sessions are unregistered in the reverse of their registration order. The test at 302
    // registers second again so that this still finds it registered.
    ~TableLocks() override {
        for (TZDBSessionRegistration* session : {&second, &first})
            data.UnregisterSession(*session);
    }

    TZDBDatabaseTableLockManager& Manager() { return data.LockManager(); }
    // Requests are relaxed by default, so the conflict tests pass false to have every conflict
    // count. The test at 235 shows what relaxation skips.
    bool Set(int32_t slot, uint8_t kind, bool relaxed = true) {
        return Manager().SetTableLock(slot, kind, relaxed, false, 2, 1, *locks);
    }
    bool Release(int32_t slot, uint8_t kind) {
        // Its fourth argument true makes releasing a kind the slot does not hold succeed without
        // doing anything. With false, as at 212, the same call raises error 20202.
        return Manager().ReleaseTableLock(slot, kind, false, true, *locks);
    }
    bool LockRecord(int32_t slot, TZDBRecordID record) {
        return Manager().LockRecord(slot, *locks, 1, 2, record);
    }
    // This returns the first entry of that kind in the slot's list, or nullptr.
    const TZDBTableLockEntry* Entry(int32_t slot, uint8_t kind) {
        for (const TZDBTableLockEntry& entry : Manager().Locks(slot))
            if (entry.Kind == kind) return &entry;
        return nullptr;
    }

    TTestTempDir dir;
    std::string path;
    TZDBDiskDatabaseData data;
    TZDBSessionRegistration first;
    TZDBSessionRegistration second;
    int32_t lockFileId = -1;
    std::unique_ptr<TZDBTableLocksFile> locks;
};

} // namespace

// Compatibility must read the same both ways. An exclusive lock covers every kind and every kind
// covers an open lock. An open lock covers only itself and a record lock, and a transaction edit
// lock does not cover a commit write lock.
TEST(TableLockKinds, CompatibilityIsSymmetricAndCoveringFollowsIt) {
    for (uint8_t a = 0; a < ZDBTableLockKindCount; ++a)
        for (uint8_t b = 0; b < ZDBTableLockKindCount; ++b)
            EXPECT_EQ(ZDBTableLocksCompatible(a, b), ZDBTableLocksCompatible(b, a));
    for (uint8_t b = 0; b < ZDBTableLockKindCount; ++b)
        EXPECT_TRUE(ZDBTableLockCovers(tlkExclusiveLock, b));
    for (uint8_t a = 0; a < ZDBTableLockKindCount; ++a) {
        EXPECT_TRUE(ZDBTableLockCovers(a, tlkOpenLock)) << "any lock makes opening free";
        EXPECT_EQ(ZDBTableLockCovers(tlkOpenLock, a), a == tlkOpenLock || a == tlkRecordLock)
            << int(a);
    }
    EXPECT_FALSE(ZDBTableLockCovers(tlkTransactionEditLock, tlkCommitWriteLock));
}

// For each held and wanted pair, slot 1's strict request must be granted exactly when the table
// says the kinds are compatible. Both locks are released before the next pair, so no lock from an
// earlier pair is still held.
TEST_F(TableLocks, KindsConflictBetweenTheSlotsOfOneProcessAsTheTableSays) {
    for (uint8_t held = 0; held < ZDBTableLockKindCount; ++held) {
        for (uint8_t wanted = 0; wanted < ZDBTableLockKindCount; ++wanted) {
            SCOPED_TRACE(testing::Message() << "held " << int(held) << ", wanted " << int(wanted));
            ASSERT_TRUE(Set(0, held));
            const bool granted = Set(1, wanted, false);
            EXPECT_EQ(granted, ZDBTableLocksCompatible(held, wanted));
            if (granted) {
                EXPECT_TRUE(Release(1, wanted));
            }
            EXPECT_TRUE(Release(0, held));
        }
    }
}

// A child process takes the lock and signals 'r', then blocks until the parent sends a byte, then
// releases. It exits with 1 if taking fails and 2 if releasing fails. Every kind the parent asks
// for meanwhile must follow the compatibility table.
TEST_F(TableLocks, KindsConflictAcrossProcessesAsTheTableSays) {
    for (uint8_t held = 0; held < ZDBTableLockKindCount; ++held) {
        SCOPED_TRACE(testing::Message() << "held by the other process: " << int(held));
        TChildProcess child([&](const TChildProcess::TChannel& channel) {
            TDatabaseUser other(path, true);
            TZDBTableLocksFile file(other.data.PageManager());
            file.Open(lockFileId);
            TZDBDatabaseTableLockManager& manager = other.data.LockManager();
            if (!manager.SetTableLock(other.Slot(), held, true, false, 2, 1, file)) return 1;
            channel.Send('r');
            channel.Receive(); // until the parent is done
            return manager.ReleaseTableLock(other.Slot(), held, false, true, file) ? 0 : 2;
        });
        // The parent may ask only after 'r'; before it, the child may not hold its lock yet.
        ASSERT_EQ(child.Channel().Receive(), 'r');
        for (uint8_t wanted = 0; wanted < ZDBTableLockKindCount; ++wanted) {
            const bool granted = Set(0, wanted, false);
            EXPECT_EQ(granted, ZDBTableLocksCompatible(held, wanted)) << "wanted " << int(wanted);
            if (granted) {
                EXPECT_TRUE(Release(0, wanted));
            }
        }
        // Any byte unblocks the child; it releases and must exit with 0.
        child.Channel().Send('q');
        EXPECT_EQ(child.Wait(), 0);
    }
}

// A second read request from the same slot adds a use to the one entry rather than making another.
// Slot 1's commit write lock stays refused until both uses are given back.
TEST_F(TableLocks, NestedRequestsOfOneSlotAreCountedNotRepeated) {
    ASSERT_TRUE(Set(0, tlkReadLock));
    ASSERT_TRUE(Set(0, tlkReadLock));
    ASSERT_EQ(Manager().Locks(0).size(), 1u);
    EXPECT_EQ(Entry(0, tlkReadLock)->UseCount, 2);
    EXPECT_TRUE(Entry(0, tlkReadLock)->InFile);

    EXPECT_FALSE(Set(1, tlkCommitWriteLock));
    EXPECT_TRUE(Release(0, tlkReadLock));
    EXPECT_FALSE(Set(1, tlkCommitWriteLock)) << "one use is left";
    EXPECT_TRUE(Release(0, tlkReadLock));
    EXPECT_TRUE(Manager().Locks(0).empty());
    EXPECT_TRUE(Set(1, tlkCommitWriteLock));
    EXPECT_TRUE(Release(1, tlkCommitWriteLock));
}

// A second edit request from the holder is refused. Releasing twice succeeds with the release flag
// that ignores locks not held, while the strict form raises error 20202.
TEST_F(TableLocks, AnEditLockIsNotReentrantAndUnknownLocksCannotBeReleased) {
    ASSERT_TRUE(Set(0, tlkEditLock));
    EXPECT_FALSE(Set(0, tlkEditLock));
    EXPECT_TRUE(Release(0, tlkEditLock));
    EXPECT_TRUE(Release(0, tlkEditLock)) << "only if held: nothing to do";
    EXPECT_ZDB_ERROR(Manager().ReleaseTableLock(0, tlkEditLock, false, false, *locks),
                     "Cannot remove table lock. Lock not found", 20202);
}

// While slot 0 holds the exclusive lock, its later read, edit and record locks are kept only in
// memory (InFile false), and slot 1 cannot even open the table. Releasing the exclusive lock
// writes them to the file. Slot 1 then gets the open lock but is refused a commit write lock and
// the same record, though not record {7, 4}.
TEST_F(TableLocks, AStrongerLockMakesWeakerRequestsFreeAndHandsThemOverWhenItGoes) {
    const TZDBRecordID record{7, 3};
    ASSERT_TRUE(Set(0, tlkExclusiveLock));
    EXPECT_FALSE(Set(1, tlkOpenLock)) << "the exclusive holder keeps the file lock";
    ASSERT_TRUE(Set(0, tlkReadLock));
    ASSERT_TRUE(Set(0, tlkEditLock));
    ASSERT_TRUE(LockRecord(0, record));
    for (uint8_t kind : {tlkReadLock, tlkEditLock, tlkRecordLock})
        EXPECT_FALSE(Entry(0, kind)->InFile) << int(kind);

    ASSERT_TRUE(Release(0, tlkExclusiveLock));
    for (uint8_t kind : {tlkReadLock, tlkEditLock, tlkRecordLock})
        EXPECT_TRUE(Entry(0, kind)->InFile) << int(kind);
    EXPECT_TRUE(Set(1, tlkOpenLock));
    EXPECT_FALSE(Set(1, tlkCommitWriteLock)) << "slot 0's read lock is in the file now";
    EXPECT_FALSE(LockRecord(1, record)) << "and so is its record";
    EXPECT_TRUE(LockRecord(1, TZDBRecordID{7, 4}));
}

// The strict request is refused because of slot 1's edit lock, while the relaxed one is granted.
TEST_F(TableLocks, ARelaxedTransactionEditLockIgnoresOtherEditLocks) {
    ASSERT_TRUE(Set(1, tlkEditLock));
    EXPECT_FALSE(Set(0, tlkTransactionEditLock, false));
    EXPECT_TRUE(Set(0, tlkTransactionEditLock, true));
}

// Lock bytes exist for slots 0 to connections - 1. Slot kDefaultSlots in the fixture's file, and
// slot 1 in a file made for one connection, are both refused with error 20200.
TEST_F(TableLocks, SlotsWithoutALockByteAreRefused) {
    const std::string refusal = "Cannot set table lock. Try to repair database or to increase "
                                "number of allowed connections";
    EXPECT_ZDB_ERROR(Set(kDefaultSlots, tlkOpenLock), refusal, 20200);
    TZDBTableLocksFile small(data.PageManager());
    small.Open(CreateLockFile(data, 1));
    EXPECT_EQ(small.Connections(), 1);
    EXPECT_ZDB_ERROR(Manager().SetTableLock(1, tlkOpenLock, true, false, 1, 1, small), refusal,
                     20200);
}

// A slot may hold one record lock per table, and a record locked by one slot is refused to every
// other, including another process. The child returns 1 if it got the shared record, 2 if it was
// refused a free one, 3 if unlocking failed, and 0 otherwise.
TEST_F(TableLocks, RecordLocksAreOnePerSlotAndSeenAcrossProcesses) {
    const TZDBRecordID shared{12, 1};
    ASSERT_TRUE(LockRecord(0, shared));
    EXPECT_FALSE(LockRecord(0, TZDBRecordID{12, 2})) << "one record per slot and table";
    EXPECT_FALSE(LockRecord(1, shared));
    EXPECT_TRUE(LockRecord(1, TZDBRecordID{12, 2}));

    const int status = RunChild([&] {
        TDatabaseUser other(path, true);
        TZDBTableLocksFile file(other.data.PageManager());
        file.Open(lockFileId);
        TZDBDatabaseTableLockManager& manager = other.data.LockManager();
        if (manager.LockRecord(other.Slot(), file, 1, 2, shared)) return 1;
        if (!manager.LockRecord(other.Slot(), file, 1, 2, TZDBRecordID{13, 1})) return 2;
        return manager.UnlockRecord(other.Slot(), file, TZDBRecordID{13, 1}) ? 0 : 3;
    });
    EXPECT_EQ(status, 0);

    EXPECT_TRUE(Manager().UnlockRecord(0, *locks, shared));
    // Unlocking a record the slot no longer holds returns false rather than raising an error.
    EXPECT_FALSE(Manager().UnlockRecord(0, *locks, shared)) << "nothing left to unlock";
    EXPECT_TRUE(Manager().UnlockRecord(1, *locks, TZDBRecordID{12, 2}));
    EXPECT_TRUE(LockRecord(1, shared));
    EXPECT_TRUE(Manager().UnlockRecord(1, *locks, shared));
}

// Committing a transaction that edited a table needs a commit write lock on it, and slot 1's read
// lock blocks that with error 20233. The failed commit keeps the transaction edit lock and leaves
// no commit write lock. Once the read lock goes, the commit succeeds and slot 0 is left with no
// locks.
TEST_F(TableLocks, ACommitTakesWriteLocksOnTheTablesItsTransactionEdited) {
    ASSERT_TRUE(Set(0, tlkTransactionEditLock));
    ASSERT_TRUE(Set(1, tlkReadLock));
    EXPECT_ZDB_ERROR(data.Commit(first.SessionID, false),
                     "Cannot commit changes. Locks of modified tables failed", 20233);
    EXPECT_NE(Entry(0, tlkTransactionEditLock), nullptr) << "kept for a retry or a rollback";
    EXPECT_EQ(Entry(0, tlkCommitWriteLock), nullptr);

    ASSERT_TRUE(Release(1, tlkReadLock));
    data.Commit(first.SessionID, false);
    EXPECT_TRUE(Manager().Locks(0).empty()) << "the transaction's locks went with the commit";
    EXPECT_TRUE(Set(1, tlkCommitWriteLock));
    EXPECT_TRUE(Release(1, tlkCommitWriteLock));
}

// Rollback removes both uses of the transaction edit lock and leaves the open lock. With no
// transaction edit lock left, slot 1 can take an edit lock.
TEST_F(TableLocks, ARollbackReleasesTheTransactionLocks) {
    ASSERT_TRUE(Set(0, tlkOpenLock));
    ASSERT_TRUE(Set(0, tlkTransactionEditLock));
    ASSERT_TRUE(Set(0, tlkTransactionEditLock));
    data.Rollback(first.SessionID);
    ASSERT_EQ(Manager().Locks(0).size(), 1u);
    EXPECT_EQ(Manager().Locks(0).front().Kind, tlkOpenLock);
    EXPECT_TRUE(Set(1, tlkEditLock));
}

// Unregistering slot 1 frees its exclusive lock, read lock and record lock, so slot 0 can take the
// exclusive lock and the same record.
TEST_F(TableLocks, ALeavingConnectionGivesUpWhatItStillHolds) {
    ASSERT_TRUE(Set(1, tlkExclusiveLock));
    ASSERT_TRUE(Set(1, tlkReadLock));
    ASSERT_TRUE(LockRecord(1, TZDBRecordID{1, 1}));
    data.UnregisterSession(second);
    EXPECT_TRUE(Set(0, tlkExclusiveLock));
    EXPECT_TRUE(LockRecord(0, TZDBRecordID{1, 1}));
    EXPECT_TRUE(Manager().UnlockRecord(0, *locks, TZDBRecordID{1, 1}));
    EXPECT_TRUE(Release(0, tlkExclusiveLock));
    data.RegisterSession(second);
}

// In a database opened for one user this way, two slots are both granted exclusive locks and no
// entry is recorded. Releasing an open lock that was never set succeeds even without the flag that
// ignores locks not held.
TEST(TableLocksExclusive, AnExclusiveDatabaseGrantsEveryTableLockWithoutTakingIt) {
    TTestTempDir dir;
    const std::string path = dir.File("alone.zdb");
    CreateDatabaseFile(path);
    TDatabaseUser user(path, false, true);
    const int32_t id = CreateLockFile(user.data, kDefaultSlots);
    TZDBTableLocksFile file(user.data.PageManager());
    file.Open(id);
    TZDBDatabaseTableLockManager& manager = user.data.LockManager();
    EXPECT_TRUE(manager.SetTableLock(0, tlkExclusiveLock, true, false, 1, 1, file));
    EXPECT_TRUE(manager.SetTableLock(1, tlkExclusiveLock, true, false, 1, 1, file));
    EXPECT_TRUE(manager.Locks(0).empty());
    EXPECT_TRUE(manager.ReleaseTableLock(0, tlkOpenLock, false, false, file));
}
