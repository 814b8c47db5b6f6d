// zdb tables and the record part of zdb check on tables made by the engine: the record counts
// of the state files, record pages that belong to their table and hold what the record page
// index lists, and the counts adding up.
#include "engine/base/Bytes.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/DiskRecordManager.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/TableDataTestSupport.h"
#include "platform/os/TestTempDir.h"
#include "tools/ZdbRunner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class ZdbTables : public ::testing::Test {
protected:
    // Each test starts from a new database created at db. MakeTable later reopens the same file,
    // this time with a table data factory, so it can make tables in it.
    ZdbTables() { TZDBDiskDatabaseData(db, false, 6, {}, 4096, 8).CreateDatabase(); }

    // Passes no standard input, so no command run this way gets a password from stdin.
    TZdbRun Run(const std::vector<std::string>& args) { return RunZdb(args, "", dir.Path()); }

    // A table of `count` records; notes where its state's record count and its first record
    // page's owner lie in the file.
    void MakeTable(const std::string& name, int32_t count) {
        // The factory makes GetTableData return the disk table data that the static_cast below
        // relies on.
        TZDBDiskDatabaseData data(db, false, 6, {}, 4096, 8, ZDBDiskTableDataFactory());
        TZDBSessionRegistration registration;
        data.RegisterSession(registration);
        TTestSession session(registration.SessionID);
        TTestFields fields;
        fields.Add("cislo", aftInteger);
        fields.Add("jmeno", aftString, 300);
        // buffer is the cursor's record buffer, and InsertRecord takes the row from there. Each
        // new record is therefore copied into it before its insert.
        std::vector<uint8_t> buffer = fields.NewRecord();
        TZDBTableCursor cursor;
        cursor.Session = &session;
        cursor.Buffer = buffer.data();
        auto& table = static_cast<TZDBDiskTableData&>(data.GetTableData(name));
        table.CreateTable(cursor, fields.defs, TZDBIndexDefs(), TZDBConstraintDefs());
        table.OpenForCursor(cursor);
        // Records get cislo values 1 to count. With count 0 the loop is skipped and the table
        // stays empty.
        for (int32_t n = 1; n <= count; ++n) {
            std::vector<uint8_t> record = fields.NewRecord();
            fields.SetInteger(record, "cislo", n);
            std::memcpy(buffer.data(), record.data(), record.size());
            // ASSERT_TRUE returns from MakeTable if an insert fails, which leaves the positions
            // below unset.
            ASSERT_TRUE(table.InsertRecord(cursor));
        }
        stateStart = table.Files().StateStart();
        recordPage = table.DiskRecords().PageIndex().FirstPage(session.SessionID());
        // The state page's record count is taken to lie 40 + 10 + 4 + 16 + 4 = 74 bytes past that
        // page's start in the file. PokeInt32 overwrites it there.
        stateCountAt = data.PageManager().Front().PageOffset(stateStart) + 40 + 10 + 4 + 16 + 4;
        // The owner field lies 22 bytes into the first record page. It is only located when
        // FirstPage returned a page; otherwise ownerAt keeps 0.
        if (recordPage != -1) ownerAt = data.PageManager().Front().PageOffset(recordPage) + 22;
        // The cursor is closed before the session is unregistered, the reverse of the order in
        // which they were set up.
        table.CloseForCursor(cursor);
        data.UnregisterSession(registration);
    }
    void PokeInt32(int64_t position, int32_t value) {
        uint8_t bytes[4];
        zdb::StoreLE(bytes, value);
        // Opening with both in and out keeps the file's contents, whereas out alone would truncate
        // the file. The stream flushes when it leaves scope at the end of the method.
        std::fstream file(db, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(position);
        file.write(reinterpret_cast<const char*>(bytes), 4);
    }

    TTestTempDir dir;
    std::string db = dir.File("items.zdb");
    // Every MakeTable call overwrites these four fields, so they always describe the last table
    // made.
    int32_t stateStart = -1;
    int32_t recordPage = -1;
    int64_t stateCountAt = 0;
    int64_t ownerAt = 0;
};

TEST_F(ZdbTables, ListsTablesWithTheirRecordCounts) {
    // With no tables, zdb tables succeeds and prints nothing.
    TZdbRun none = Run({"tables", db});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "");
    MakeTable("kvitems", 25);
    MakeTable("prazdna", 0);
    TZdbRun tables = Run({"tables", db});
    EXPECT_EQ(tables.status, 0) << tables.err;
    // Each table gets one line with its name and record count, separated by a tab. The empty table
    // lists 0.
    EXPECT_EQ(tables.out, "kvitems\t25\nprazdna\t0\n");
    TZdbRun check = Run({"check", db});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok\n");
}

TEST_F(ZdbTables, CheckFindsRecordPagesAndCountsThatDisagree) {
    MakeTable("kvitems", 25);
    // Only the state file's count changes here. The record pages still list 25, so check must
    // report the disagreement.
    PokeInt32(stateCountAt, 99);
    TZdbRun count = Run({"check", db});
    EXPECT_NE(count.status, 0);
    EXPECT_NE(count.out.find("the record page index lists 25 records, the state file counts 99"),
              std::string::npos)
        << count.out;
    TZdbRun tables = Run({"tables", db});
    // tables prints the state file's count, 99, instead of recounting the record pages.
    EXPECT_EQ(tables.out, "kvitems\t99\n");

    // Putting 25 back leaves the wrong owner as the only fault for the second check.
    PokeInt32(stateCountAt, 25);
    PokeInt32(ownerAt, 4242);
    TZdbRun owner = Run({"check", db});
    EXPECT_NE(owner.status, 0);
    EXPECT_NE(owner.out.find("page " + std::to_string(recordPage) +
                             " (table 'kvitems' record page): owned by object 4242"),
              std::string::npos)
        << owner.out;
}

} // namespace
