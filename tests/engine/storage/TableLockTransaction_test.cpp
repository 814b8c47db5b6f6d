// The end of a transaction on a table whose slot also holds edit, record or exclusive locks.
#include "engine/storage/DatabaseTableLockManager.h"
#include "engine/storage/TableLockKind.h"
#include "engine/storage/TableLocksFile.h"

#include "SystemFilesTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each test has one registered multi-user session at slot 0 and a lock file sized for
// kDefaultSlots connections. The file is created and committed under the system session, and the
// tests then use a second file object opened on the same id.
class TransactionLocks : public ::testing::Test {
protected:
    TransactionLocks() : path(dir.File("tx.zdb")), data(path, false, kDefaultSlots, {}, 4096, 8) {
        CreateDatabaseFile(path);
        session.MultiUser = true;
        data.RegisterSession(session);
        ShortenWaits(data);
        TZDBTableLocksFile file(data.PageManager());
        const int32_t id = file.Create(kDefaultSlots);
        data.Commit(TZDBPageManager::SystemSession, false);
        locks = std::make_unique<TZDBTableLocksFile>(data.PageManager());
        locks->Open(id);
    }
    ~TransactionLocks() override { data.UnregisterSession(session); }

    TZDBDatabaseTableLockManager& Manager() { return data.LockManager(); }
    // Every request here comes from slot 0 and is relaxed.
    bool Set(uint8_t kind) { return Manager().SetTableLock(0, kind, true, false, 2, 1, *locks); }
    bool Holds(uint8_t kind) {
        // This is true when any entry of the slot has that kind, whatever its use count.
        for (const TZDBTableLockEntry& entry : Manager().Locks(0))
            if (entry.Kind == kind) return true;
        return false;
    }

    TTestTempDir dir;
    std::string path;
    TZDBDiskDatabaseData data;
    TZDBSessionRegistration session;
    std::unique_ptr<TZDBTableLocksFile> locks;
};

} // namespace

// Ending the transaction drops only the transaction edit lock, while the exclusive, edit and
// record locks taken before it stay. The cleanup gives them back innermost first: the record, then
// the edit lock, then the exclusive lock.
TEST_F(TransactionLocks, AnEditedRecordUnderAnExclusiveLockDoesNotKeepTheTransactionLocks) {
    ASSERT_TRUE(Set(tlkExclusiveLock));
    ASSERT_TRUE(Set(tlkEditLock));
    ASSERT_TRUE(Manager().LockRecord(0, *locks, 1, 2, TZDBRecordID{3, 1}));
    ASSERT_TRUE(Set(tlkTransactionEditLock));
    EXPECT_TRUE(Manager().ReleaseTransactionLocks(0));
    EXPECT_FALSE(Holds(tlkTransactionEditLock));
    EXPECT_TRUE(Holds(tlkEditLock)) << "the edited record keeps its table's edit lock";
    EXPECT_TRUE(Holds(tlkRecordLock));
    EXPECT_TRUE(Manager().UnlockRecord(0, *locks, TZDBRecordID{3, 1}));
    EXPECT_TRUE(Manager().ReleaseTableLock(0, tlkEditLock, false, false, *locks));
    EXPECT_TRUE(Manager().ReleaseTableLock(0, tlkExclusiveLock, false, false, *locks));
}

// The slot holds only a record lock and a transaction edit lock. Releasing the transaction locks
// leaves an edit lock behind, which the test must release itself.
TEST_F(TransactionLocks, ALockedRecordWithoutAnEditLockGetsOneWhenTheTransactionEnds) {
    ASSERT_TRUE(Manager().LockRecord(0, *locks, 1, 2, TZDBRecordID{3, 1}));
    ASSERT_TRUE(Set(tlkTransactionEditLock));
    EXPECT_TRUE(Manager().ReleaseTransactionLocks(0));
    EXPECT_FALSE(Holds(tlkTransactionEditLock));
    EXPECT_TRUE(Holds(tlkEditLock));
    EXPECT_TRUE(Manager().UnlockRecord(0, *locks, TZDBRecordID{3, 1}));
    EXPECT_TRUE(Manager().ReleaseTableLock(0, tlkEditLock, false, false, *locks));
}
