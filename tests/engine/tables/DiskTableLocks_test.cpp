// Table locks between processes: a table another process holds exclusively cannot be opened,
// and opens again once that process lets it go.
#include "DiskTableTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs in the child: opens the table exclusively in multi-user mode, reports on `ready`, and
// closes it when `release` delivers a byte. Exit status 0 on success.
int HoldExclusively(const std::string& path, int ready, int release) {
    // Exit 1 for any exception, 2 or 3 when a pipe step fails, 0 only after the table was closed
    // again.
    try {
        std::vector<uint8_t> buffer(64);
        TOtherProcessTable other(path, true, buffer, true);
        char byte = 1;
        // The byte goes out only once the exclusive open has succeeded, so the parent's read
        // returns only while the lock is held.
        if (write(ready, &byte, 1) != 1) return 2;
        if (read(release, &byte, 1) != 1) return 3;
        other.Close();
        return 0;
    } catch (...) {
        return 1;
    }
}

// While the child holds the table, both a shared and an exclusive open are refused with different
// errors and leave no cursor on the table; after the child closes and exits, a shared open
// succeeds and finds no records.
TEST(DiskTableLocks, TableHeldExclusivelyByAnotherProcess) {
    TDiskTestDatabase db;
    TTestFields fields;
    fields.Add("cislo", aftInteger);
    db.CreateTable(fields);
    std::vector<uint8_t> buffer = fields.NewRecord();

    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(HoldExclusively(db.path, ready[1], release[0]));
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);

    db.Open(true);
    TZDBTableCursor cursor = db.Cursor(buffer);
    TZDBDiskTableData& table = db.Table();
    table.OpenLockWait = {5, 2};
    EXPECT_ZDB_ERROR(table.OpenForCursor(cursor), "Cannot open table 'kvitems'. Table is locked",
                     20209);
    cursor.Exclusive = true;
    EXPECT_ZDB_ERROR(table.OpenForCursor(cursor),
                     "Cannot access table 'kvitems' in exclusive mode. Probably the table is "
                     "open by another user",
                     20208);
    EXPECT_TRUE(table.Cursors().empty());

    // The parent waits for the child's exit before opening, so the child's close has finished by
    // then.
    ASSERT_EQ(write(release[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    cursor.Exclusive = false;
    table.OpenForCursor(cursor);
    EXPECT_EQ(table.GetRecord(cursor, grmNext), grrEOF);
    table.CloseForCursor(cursor);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

// In one process an exclusive open is refused (error 20242, not 20208) while another cursor has
// the table open, yet once a cursor holds it exclusively, other cursors of the process can still
// open it.
TEST(DiskTableLocks, ExclusiveOpenWithinTheProcess) {
    TDiskTestDatabase db;
    TTestFields fields;
    fields.Add("cislo", aftInteger);
    db.Open();
    std::vector<uint8_t> a = fields.NewRecord(), b = fields.NewRecord();
    TZDBTableCursor first = db.Cursor(a), second = db.Cursor(b);
    TZDBDiskTableData& table = db.Table();
    // The table is created through the cursor that then opens it; second stays closed until first
    // has let go.
    table.CreateTable(first, fields.defs, TZDBIndexDefs(), TZDBConstraintDefs());
    table.OpenForCursor(first);
    second.Exclusive = true;
    EXPECT_ZDB_ERROR(table.OpenForCursor(second),
                     "Cannot access table 'kvitems' in exclusive mode. Probably the table is open "
                     "by another cursors",
                     20242);
    table.CloseForCursor(first);
    table.OpenForCursor(second);
    EXPECT_TRUE(table.ExclusiveOpen());
    table.OpenForCursor(first); // others may join a table opened exclusively by this process
    EXPECT_EQ(table.Cursors().size(), 2u);
    table.CloseForCursor(first);
    table.CloseForCursor(second);
    // Closing the last cursor releases the table's managers.
    EXPECT_FALSE(table.HasManagers());
}

} // namespace
