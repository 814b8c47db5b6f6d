// Temporary indexes of disk tables: an order on an unindexed column, kept current through the
// table's changes, rebuilt when another session or process changed the table or a transaction
// rolled back, spilled to a temporary file beyond the memory limit, and gone with the table's
// last close.
#include "DiskTableTestSupport.h"
#include "IndexWalk.h"
#include "engine/storage/TemporaryPageManager.h"
#include "platform/os/OSFileSystem.h"
#include "platform/text/UserLocale.h"

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test builds its table by CreateAndOpen or by hand; open tells TearDown whether cursor still
// has the table open.
class DiskTemporaryIndexTest : public testing::Test {
protected:
    void SetUp() override {
        SetUserLocale("cs_CZ");
        fields.Add("id", aftAutoInc);
        fields.Add("cislo", aftInteger);
        fields.Add("jmeno", aftString, 60);
    }
    void TearDown() override {
        if (open) Table().CloseForCursor(cursor);
        SetUserLocale("");
    }

    // With multiUser the database is reopened in multi-user mode after creation, so the cursor
    // opened next belongs to a multi-user session, which the test with another process needs.
    void CreateAndOpen(bool multiUser = false) {
        db.Open();
        std::vector<uint8_t> scratch = fields.NewRecord();
        TZDBTableCursor creator = db.Cursor(scratch);
        Table().CreateTable(creator, fields.defs, TZDBIndexDefs(), TZDBConstraintDefs());
        if (multiUser) {
            db.Close();
            db.Open(true);
        }
        buffer = fields.NewRecord();
        cursor = db.Cursor(buffer);
        Table().OpenForCursor(cursor);
        open = true;
    }
    TZDBDiskTableData& Table() { return db.Table("kvitems"); }

    // Returns what InsertRecord returns; by.Buffer must hold a full record of the fields, since
    // the new record is copied there.
    bool Post(TZDBTableCursor& by, int32_t cislo, const std::string& jmeno = "x") {
        std::vector<uint8_t> record = fields.NewRecord();
        fields.SetInteger(record, "cislo", cislo);
        fields.SetText(record, "jmeno", jmeno);
        std::memcpy(by.Buffer, record.data(), record.size());
        // As a cursor does: the stored state first (another process may have inserted).
        Table().RefreshState(by.Session->SessionID());
        Table().FieldManager().AssignAutoincValues(by.Session, by.Buffer);
        return Table().InsertRecord(by);
    }
    // Gives the object id of an ascending temporary index on one field; asked again by the same
    // session for the same field, it returns the same id.
    int32_t OrderBy(TZDBTableCursor& by, const std::string& field) {
        return Table().FindOrCreateTemporaryIndex(by, {field}, {"ASC"}, {"CASE"});
    }
    // The cislo values in the order of an index, read by a new cursor of the session.
    std::vector<int32_t> Walk(TTestSession& session, int32_t indexID) {
        // The walker shares buffer with cursor, so a walk overwrites the cursor's record; tests
        // call MoveTo again before changing it.
        TZDBTableCursor walker = db.Cursor(buffer);
        walker.Session = &session;
        return WalkIndex(Table(), walker, fields, indexID);
    }
    std::vector<int32_t> Walk(int32_t indexID) { return Walk(*db.session, indexID); }
    // Moves the cursor to the record with this cislo in physical order.
    void MoveTo(int32_t cislo) {
        // Physical order from the start whatever the cursor did before; the loop stops on the
        // first record with that cislo.
        cursor.IndexID = -1;
        cursor.BeforeFirst = true;
        cursor.AfterLast = false;
        while (Table().GetRecord(cursor, grmNext) == grrFound)
            if (fields.Integer(buffer, "cislo") == cislo) return;
        FAIL() << "no record " << cislo;
    }
    // dynamic_cast on a reference throws std::bad_cast if the table's temporary pages are managed
    // by another type.
    const TZDBTemporaryPageManager& TemporaryPages() {
        return dynamic_cast<const TZDBTemporaryPageManager&>(
            *Table().IndexManager().TemporaryPages());
    }

    TDiskTestDatabase db;
    TTestFields fields;
    std::vector<uint8_t> buffer;
    TZDBTableCursor cursor;
    bool open = false;
};

using Values = std::vector<int32_t>;

// Starts from 30, 10, 50, 20, 40; after inserting 25, changing 50 to 5 and deleting 30, the index
// walks 5, 10, 20, 25, 40 without being asked for again.
TEST_F(DiskTemporaryIndexTest, AnOrderOnAnUnindexedColumnIsBuiltAndKeptCurrent) {
    CreateAndOpen();
    for (int32_t n : {30, 10, 50, 20, 40})
        ASSERT_TRUE(Post(cursor, n));
    const int32_t order = OrderBy(cursor, "cislo");
    const TZDBIndexDef& definition = Table().IndexManager().GetIndexDef(order);
    EXPECT_TRUE(definition.Temporary);
    // rfind with position 0 finds the text only at the start, so this checks the name's prefix.
    EXPECT_EQ(definition.Name.rfind("TEMPORARY_INDEX_", 0), 0u) << definition.Name;
    EXPECT_EQ(definition.SessionID, db.session->SessionID());
    EXPECT_EQ(Walk(order), (Values{10, 20, 30, 40, 50}));
    EXPECT_EQ(OrderBy(cursor, "cislo"), order) << "the session's index is used again";

    ASSERT_TRUE(Post(cursor, 25));
    MoveTo(50);
    fields.SetInteger(buffer, "cislo", 5);
    ASSERT_TRUE(Table().UpdateRecord(cursor));
    MoveTo(30);
    ASSERT_TRUE(Table().DeleteRecord(cursor));
    EXPECT_EQ(Walk(order), (Values{5, 10, 20, 25, 40}));

    // Never stored with the table: a new open knows no index.
    Table().CloseForCursor(cursor);
    db.Reopen();
    cursor = db.Cursor(buffer);
    Table().OpenForCursor(cursor);
    EXPECT_EQ(Table().IndexManager().Indexes().Count(), 0);
}

// The second session gets a different index id; records posted by either session appear in both
// indexes: 0 and 9 from the other show in ours, 4 from ours shows in theirs.
TEST_F(DiskTemporaryIndexTest, AnotherSessionGetsItsOwnIndexAndItsChangesShowInOurs) {
    CreateAndOpen();
    for (int32_t n : {3, 1, 2})
        ASSERT_TRUE(Post(cursor, n));
    const int32_t ours = OrderBy(cursor, "cislo");

    TZDBSessionRegistration registration;
    db.data->RegisterSession(registration);
    TTestSession other(registration.SessionID);
    std::vector<uint8_t> otherBuffer = fields.NewRecord();
    TZDBTableCursor otherCursor = db.Cursor(otherBuffer);
    otherCursor.Session = &other;
    Table().OpenForCursor(otherCursor);
    const int32_t theirs = OrderBy(otherCursor, "cislo");
    EXPECT_NE(theirs, ours);
    ASSERT_TRUE(Post(otherCursor, 0));
    ASSERT_TRUE(Post(otherCursor, 9));
    EXPECT_EQ(Walk(ours), (Values{0, 1, 2, 3, 9}));
    EXPECT_EQ(Walk(other, theirs), (Values{0, 1, 2, 3, 9}));
    ASSERT_TRUE(Post(cursor, 4));
    EXPECT_EQ(Walk(other, theirs), (Values{0, 1, 2, 3, 4, 9}));
    Table().CloseForCursor(otherCursor);
    db.data->UnregisterSession(registration);
}

// Inside the transaction 15 is added and 20 deleted, giving 10, 15; the rollback brings back 10,
// 20, and a later post of 5 still lands in the index.
TEST_F(DiskTemporaryIndexTest, ARolledBackTransactionLeavesTheOrderAsBefore) {
    CreateAndOpen();
    for (int32_t n : {20, 10})
        ASSERT_TRUE(Post(cursor, n));
    const int32_t order = OrderBy(cursor, "cislo");
    db.session->inTransaction = true;
    ASSERT_TRUE(Post(cursor, 15));
    MoveTo(20);
    ASSERT_TRUE(Table().DeleteRecord(cursor));
    EXPECT_EQ(Walk(order), (Values{10, 15}));
    db.data->Rollback(db.session->SessionID());
    db.session->inTransaction = false;
    EXPECT_EQ(Walk(order), (Values{10, 20}));
    ASSERT_TRUE(Post(cursor, 5));
    EXPECT_EQ(Walk(order), (Values{5, 10, 20}));
}

// The child inserts 5, 1, 9, each committed at once; the parent's next walk of the same index id
// already shows them, and its own later insert of 4 lands in order.
TEST_F(DiskTemporaryIndexTest, ChangesOfAnotherProcessMakeTheIndexRebuildBeforeItIsRead) {
    CreateAndOpen(true);
    for (int32_t n : {7, 3})
        ASSERT_TRUE(Post(cursor, n));
    const int32_t order = OrderBy(cursor, "cislo");
    EXPECT_EQ(Walk(order), (Values{3, 7}));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without returning into the test framework it shares with the parent.
    if (child == 0) _exit(InsertInAnotherProcess(db.path, fields, {5, 1, 9}));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(Walk(order), (Values{1, 3, 5, 7, 9}));
    ASSERT_TRUE(Post(cursor, 4));
    EXPECT_EQ(Walk(order), (Values{1, 3, 4, 5, 7, 9}));
}

// The temporary page manager is replaced before any temporary index exists, so the order built
// below uses it; after the last close the spill file must be gone and no managers kept.
TEST_F(DiskTemporaryIndexTest, PagesBeyondTheMemoryLimitSpillToAFileThatTheLastCloseRemoves) {
    CreateAndOpen();
    // Long keys (23 bytes of a 60-character text) fill a page with about 140 entries.
    Table().IndexManager().SetTemporaryPages(std::make_unique<TZDBTemporaryPageManager>(false, 1));
    db.session->inTransaction = true;
    std::vector<int32_t> expected;
    for (int32_t n = 0; n < 600; ++n) {
        // 7919 is prime and does not divide 600, so n maps to a permutation of 0..599: each value
        // comes once, scrambled (n = 1 gives 119).
        const int32_t value = (n * 7919) % 600;
        char name[16];
        // Zero-padding to five digits makes text order equal number order, so the order on jmeno
        // walks the values sorted.
        std::snprintf(name, sizeof name, "name%05d", value);
        ASSERT_TRUE(Post(cursor, value, name));
        expected.push_back(value);
    }
    // All 600 inserts are committed together before the temporary index is built.
    db.data->Commit(db.session->SessionID(), false);
    db.session->inTransaction = false;
    const int32_t order = OrderBy(cursor, "jmeno");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Walk(order), expected);
    const std::string file = TemporaryPages().FileName();
    ASSERT_NE(file, "");
    EXPECT_TRUE(OSFileExists(file));
    // More than four temporary pages in use confirms the index went beyond one page.
    EXPECT_GT(TemporaryPages().PagesInUse(), 4);

    Table().CloseForCursor(cursor);
    open = false;
    EXPECT_FALSE(OSFileExists(file));
    EXPECT_FALSE(Table().HasManagers());
}

// NoTemporaryFiles is set on the cursor before it opens the table; the table's temporary pages
// then report memory only, and an order still builds.
TEST_F(DiskTemporaryIndexTest, AConnectionWithoutTemporaryFilesKeepsItsIndexesInMemory) {
    db.Open();
    std::vector<uint8_t> scratch = fields.NewRecord();
    TZDBTableCursor creator = db.Cursor(scratch);
    Table().CreateTable(creator, fields.defs, TZDBIndexDefs(), TZDBConstraintDefs());
    buffer = fields.NewRecord();
    cursor = db.Cursor(buffer);
    cursor.NoTemporaryFiles = true;
    Table().OpenForCursor(cursor);
    open = true;
    EXPECT_TRUE(TemporaryPages().MemoryOnly());
    for (int32_t n : {2, 1})
        ASSERT_TRUE(Post(cursor, n));
    EXPECT_EQ(Walk(OrderBy(cursor, "cislo")), (Values{1, 2}));
}

} // namespace
