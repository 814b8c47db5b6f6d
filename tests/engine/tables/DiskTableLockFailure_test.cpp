// Table locks on error paths: a read that fails at any step after taking its table read lock
// (an allocation refused while the lock is being noted, or later in the read) leaves no lock
// behind, which another process checks by taking a commit-write lock, the kind a read lock
// keeps out.
#include "DiskTableTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Counted down by every allocation of this program while armed: the one that reaches 0 throws
// std::bad_alloc. 0: off.
std::atomic<int64_t> failingAllocation{0};

void* Allocate(size_t size) {
    int64_t left = failingAllocation.load(std::memory_order_relaxed);
    while (left > 0 && !failingAllocation.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace {

// Exit status 0 when another process can take a commit-write lock on the table now.
int CanTakeCommitWriteLock(const std::string& path) {
    try {
        std::vector<uint8_t> record(64);
        TOtherProcessTable other(path, true, record);
        const bool locked = other.table.LockTable(other.cursor, tlkCommitWriteLock, 5, 1);
        if (locked) other.table.UnlockTable(other.cursor, tlkCommitWriteLock);
        other.Close();
        return locked ? 0 : 1;
    } catch (...) {
        return 2;
    }
}

int InAnotherProcess(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) _exit(CanTakeCommitWriteLock(path));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(DiskTableLockFailure, AReadFailingAtAnyStepLeavesNoTableLock) {
    TDiskTestDatabase db;
    TTestFields fields;
    fields.Add("cislo", aftInteger);
    db.CreateTable(fields);
    std::vector<uint8_t> buffer = fields.NewRecord();

    db.Open(true);
    TZDBTableCursor cursor = db.Cursor(buffer);
    TZDBDiskTableData& table = db.Table();
    table.OpenForCursor(cursor);
    ASSERT_TRUE(InsertAsCursor(table, cursor, fields, {1, 2, 3}));
    db.data->Commit(db.session->SessionID(), false);

    // The check itself: a read lock held here keeps the other process out.
    ASSERT_TRUE(table.LockTable(cursor, tlkReadLock, 5, 1));
    EXPECT_EQ(InAnotherProcess(db.path), 1);
    table.UnlockTable(cursor, tlkReadLock);
    ASSERT_EQ(InAnotherProcess(db.path), 0);

    bool reachedTheEnd = false;
    for (int64_t step = 1; step < 500 && !reachedTheEnd; ++step) {
        SCOPED_TRACE("allocation " + std::to_string(step) + " fails");
        cursor.BeforeFirst = true;
        failingAllocation = step;
        try {
            table.GetRecord(cursor, grmNext);
        } catch (const std::bad_alloc&) {
        } catch (const EZDBException&) {
        }
        reachedTheEnd = failingAllocation.exchange(0) > 0; // the read needed fewer allocations
        ASSERT_EQ(InAnotherProcess(db.path), 0);
    }
    EXPECT_TRUE(reachedTheEnd);
    table.CloseForCursor(cursor);
}

} // namespace
