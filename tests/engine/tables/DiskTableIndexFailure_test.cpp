// Adding or dropping an index of a disk table whose definitions cannot be stored (the commit
// fails as on a full disk): the table stays as it was in memory and in the file, and the error
// passes on.
#include "DiskTableTestSupport.h"
#include "IndexWalk.h"
#include "engine/tables/BTreeRecordIndex.h"
#include "platform/text/UserLocale.h"

namespace {

// A disk database whose commits fail while asked to, before anything is written.
class TFullDiskDatabaseData : public TZDBDiskDatabaseData {
public:
    // Passes the same page size and other settings as the file made in SetUp, plus the disk table
    // data factory, so Table() can static_cast what GetTableData returns.
    explicit TFullDiskDatabaseData(const std::string& path)
        : TZDBDiskDatabaseData(path, false, 8, TZDBPassword(), 4096, 8, ZDBDiskTableDataFactory()) {
    }
    // The throw comes before the base Commit runs, so a failing commit hands nothing to the base
    // class; with full false the call passes straight through.
    void Commit(int32_t session, bool flush) override {
        if (full) throw EZDBException("Disk full", 112);
        TZDBDiskDatabaseData::Commit(session, flush);
    }
    // Tests set this around a single call and clear it at once, so that later commits, Close in
    // TearDown included, go through.
    bool full = false;
};

class DiskTableIndexFailureTest : public testing::Test {
protected:
    // Inserts 3, 1, 2 in that order, so physical order differs from ix_jmeno's order: "n1" < "n2"
    // < "n3" walks as 1, 2, 3.
    void SetUp() override {
        SetUserLocale("cs_CZ");
        fields.Add("cislo", aftInteger);
        fields.Add("jmeno", aftString, 20);
        // A plain database data only writes the empty file; Open then builds the failing kind on
        // it.
        TZDBDiskDatabaseData(path, false, 8, TZDBPassword(), 4096, 8).CreateDatabase();
        Open();
        std::vector<uint8_t> scratch = fields.NewRecord();
        TZDBTableCursor creator = Cursor(scratch);
        TZDBIndexDefs indexes;
        TZDBIndexDef& byName = indexes.AddIndexDef();
        byName.Name = "ix_jmeno";
        byName.SetColumns({"jmeno"}, {"ASC"}, {"CASE"});
        Table().CreateTable(creator, fields.defs, indexes, TZDBConstraintDefs());
        OpenTable();
        for (int32_t n : {3, 1, 2}) {
            std::vector<uint8_t> record = fields.NewRecord();
            fields.SetInteger(record, "cislo", n);
            fields.SetText(record, "jmeno", "n" + std::to_string(n));
            // InsertRecord reads the record through cursor.Buffer, which points into buffer;
            // buffer must not be reassigned or resized while the table is open for cursor.
            std::memcpy(buffer.data(), record.data(), record.size());
            ASSERT_TRUE(Table().InsertRecord(cursor));
        }
    }
    void TearDown() override {
        Close();
        SetUserLocale("");
    }

    // Each open makes a new object, so full starts false again after Reopen, and registration is
    // cleared so the session is registered afresh.
    void Open() {
        data = std::make_unique<TFullDiskDatabaseData>(path);
        registration = {};
        data->RegisterSession(registration);
        session = std::make_unique<TTestSession>(registration.SessionID);
    }
    void OpenTable() {
        // buffer is replaced before Cursor takes its data pointer, so the cursor never points at
        // released storage.
        buffer = fields.NewRecord();
        cursor = Cursor(buffer);
        Table().OpenForCursor(cursor);
    }
    // The table is closed for the cursor before its session is unregistered and the database data
    // destroyed.
    void Close() {
        Table().CloseForCursor(cursor);
        data->UnregisterSession(registration);
        data.reset();
    }
    // Drops everything in memory, so the checks that follow show only what reached the file.
    void Reopen() {
        Close();
        Open();
        OpenTable();
    }
    TZDBTableCursor Cursor(std::vector<uint8_t>& record) {
        TZDBTableCursor made;
        made.Session = session.get();
        made.Buffer = record.data();
        made.ConnectionSlot = registration.ConnectionSlot;
        return made;
    }
    TZDBDiskTableData& Table() {
        return static_cast<TZDBDiskTableData&>(data->GetTableData("kvitems"));
    }

    // Unique, so adding it also adds a constraint (ConstraintCount goes 0 to 1) and dropping it
    // removes it again.
    TZDBIndexDef UniqueOnCislo() {
        TZDBIndexDef index;
        index.Name = "ix_cislo";
        index.Unique = true;
        index.SetColumns({"cislo"}, {"ASC"}, {"CASE"});
        return index;
    }
    std::vector<std::string> IndexNames() {
        std::vector<std::string> names;
        const TZDBIndexDefs& indexes = Table().IndexManager().Indexes();
        for (int32_t i = 0; i < indexes.Count(); ++i)
            names.push_back(indexes.GetIndexDef(i).Name);
        return names;
    }
    int32_t ConstraintCount() { return Table().ConstraintManager().Constraints().Count(); }
    // The cislo values in an index's order.
    std::vector<int32_t> Walk(const std::string& index) {
        // FindIndex's result is dereferenced, so the named index must exist; the walk uses a fresh
        // cursor over the shared buffer.
        return WalkIndex(Table(), Cursor(buffer), fields,
                         Table().IndexManager().Indexes().FindIndex(index)->ObjectID);
    }
    void CheckTree(const std::string& index) {
        const int32_t id = Table().IndexManager().Indexes().FindIndex(index)->ObjectID;
        EXPECT_NO_THROW(Table().IndexManager().GetIndex(id).Check(session->SessionID()));
    }

    TTestTempDir dir;
    std::string path = dir.File("test.zdb");
    TTestFields fields;
    std::unique_ptr<TFullDiskDatabaseData> data;
    TZDBSessionRegistration registration;
    std::unique_ptr<TTestSession> session;
    std::vector<uint8_t> buffer;
    TZDBTableCursor cursor;
};

using Names = std::vector<std::string>;
using Values = std::vector<int32_t>;

// The failed add must leave the old definitions, no constraint, no pending page changes for the
// session and a working ix_jmeno; the same add then succeeds and survives a reopen.
TEST_F(DiskTableIndexFailureTest, AnIndexWhoseDefinitionCannotBeStoredIsNotKept) {
    data->full = true;
    EXPECT_ZDB_ERROR(Table().AddIndex(cursor, UniqueOnCislo(), false), "Disk full", 112);
    data->full = false;
    EXPECT_EQ(IndexNames(), (Names{"ix_jmeno"}));
    EXPECT_EQ(ConstraintCount(), 0) << "the unique index's constraint went with it";
    // The failed commit left no page changes pending in the session.
    EXPECT_FALSE(data->PageManager().HasChanges(session->SessionID()));
    EXPECT_EQ(Walk("ix_jmeno"), (Values{1, 2, 3}));

    // The table works on, and the index can be added once the disk has room.
    Table().AddIndex(cursor, UniqueOnCislo(), false);
    EXPECT_EQ(IndexNames(), (Names{"ix_jmeno", "ix_cislo"}));
    EXPECT_EQ(ConstraintCount(), 1);
    Reopen();
    EXPECT_EQ(IndexNames(), (Names{"ix_jmeno", "ix_cislo"}));
    // Built from the records 3, 1, 2 already in the table, it walks them as 1, 2, 3.
    EXPECT_EQ(Walk("ix_cislo"), (Values{1, 2, 3}));
    CheckTree("ix_cislo");
}

// The drop fails with its definition change unstored: the index, its constraint and its tree all
// stay, in memory and in the file, until a later drop with room removes them.
TEST_F(DiskTableIndexFailureTest, AnIndexWhoseDropCannotBeStoredStaysWithItsPages) {
    Table().AddIndex(cursor, UniqueOnCislo(), false);
    const int32_t id = Table().IndexManager().Indexes().FindIndex("ix_cislo")->ObjectID;
    data->full = true;
    EXPECT_ZDB_ERROR(Table().DropIndex(cursor, id, false), "Disk full", 112);
    data->full = false;
    EXPECT_EQ(IndexNames(), (Names{"ix_jmeno", "ix_cislo"}));
    EXPECT_EQ(ConstraintCount(), 1);
    EXPECT_EQ(Walk("ix_cislo"), (Values{1, 2, 3}));
    CheckTree("ix_cislo");

    Reopen();
    EXPECT_EQ(IndexNames(), (Names{"ix_jmeno", "ix_cislo"}));
    EXPECT_EQ(ConstraintCount(), 1);
    EXPECT_EQ(Walk("ix_cislo"), (Values{1, 2, 3}));
    CheckTree("ix_cislo");
    // The id is looked up on the reopened table's definitions rather than reusing the one taken
    // before.
    Table().DropIndex(cursor, Table().IndexManager().Indexes().FindIndex("ix_cislo")->ObjectID,
                      false);
    EXPECT_EQ(IndexNames(), (Names{"ix_jmeno"}));
    EXPECT_EQ(ConstraintCount(), 0);
}

} // namespace
