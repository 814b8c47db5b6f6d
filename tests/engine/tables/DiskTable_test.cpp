// Disk tables in a real database file: creating, opening and reopening, record pages filling,
// emptying and being reused, physical order and RecNo, the state file, emptying, renaming and
// deleting tables, and the refusals of bad definitions.
#include "DiskTableTestSupport.h"
#include "engine/base/Bytes.h"
#include "engine/tables/FieldData.h"
#include "platform/text/UserLocale.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

namespace {

class DiskTableTest : public testing::Test {
protected:
    void SetUp() override {
        SetUserLocale("cs_CZ");
        fields.Add("id", aftAutoInc);
        fields.Add("cislo", aftInteger);
        fields.Add("jmeno", aftString, 40);
        db.Open();
    }
    void TearDown() override {
        if (open) Close();
        SetUserLocale("");
    }

    TZDBIndexDef& AddIndexDef(const std::string& name, const std::string& field) {
        TZDBIndexDef& index = indexes.AddIndexDef();
        index.Name = name;
        index.SetColumns({field}, {"ASC"}, {"CASE"});
        return index;
    }
    void Create(const std::string& name = "kvitems") {
        std::vector<uint8_t> scratch = fields.NewRecord();
        TZDBTableCursor creator = db.Cursor(scratch);
        db.Table(name).CreateTable(creator, fields.defs, indexes, constraints);
    }
    TZDBDiskTableData& Table() { return db.Table("kvitems"); }
    void Open() {
        buffer = fields.NewRecord();
        cursor = db.Cursor(buffer);
        Table().OpenForCursor(cursor);
        open = true;
    }
    void Close() {
        Table().CloseForCursor(cursor);
        open = false;
    }
    void Reopen() {
        Close();
        db.Reopen();
        Open();
    }
    // A record as a cursor posts it: autoincrement values, constraints, insert.
    bool Post(int32_t cislo, const std::string& jmeno = "x") {
        std::vector<uint8_t> record = fields.NewRecord();
        fields.SetInteger(record, "cislo", cislo);
        fields.SetText(record, "jmeno", jmeno);
        std::memcpy(cursor.Buffer, record.data(), record.size());
        Table().FieldManager().AssignAutoincValues(cursor.Session, cursor.Buffer);
        Table().CheckConstraints(cursor, nullptr, true);
        return Table().InsertRecord(cursor);
    }
    // The values of a field in the order of an index (-1: physical).
    std::vector<int32_t> Walk(int32_t indexID, const std::string& field = "cislo") {
        std::vector<uint8_t> record = fields.NewRecord();
        TZDBTableCursor walker = db.Cursor(record);
        walker.IndexID = indexID;
        Table().OpenForCursor(walker);
        std::vector<int32_t> values;
        while (Table().GetRecord(walker, grmNext) == grrFound)
            values.push_back(fields.Integer(record, field));
        Table().CloseForCursor(walker);
        return values;
    }
    std::vector<int32_t> WalkBackwards() {
        std::vector<uint8_t> record = fields.NewRecord();
        TZDBTableCursor walker = db.Cursor(record);
        walker.BeforeFirst = false;
        walker.AfterLast = true;
        Table().OpenForCursor(walker);
        walker.BeforeFirst = false;
        walker.AfterLast = true;
        std::vector<int32_t> values;
        while (Table().GetRecord(walker, grmPrior) == grrFound)
            values.push_back(fields.Integer(record, "cislo"));
        Table().CloseForCursor(walker);
        return values;
    }
    int32_t IndexID(const std::string& name) {
        return Table().IndexManager().Indexes().FindIndex(name)->ObjectID;
    }
    // Moves the cursor to the record with this cislo in physical order.
    void MoveTo(int32_t cislo) {
        cursor.IndexID = -1;
        cursor.BeforeFirst = true;
        cursor.AfterLast = false;
        while (Table().GetRecord(cursor, grmNext) == grrFound)
            if (fields.Integer(buffer, "cislo") == cislo) return;
        FAIL() << "no record " << cislo;
    }
    // Field widths that make a stored record of exactly `size` bytes.
    void UseRecordSize(int32_t size) {
        fields = TTestFields();
        fields.Add("cislo", aftInteger);
        TZDBFieldDef& text = fields.Add("jmeno", aftString, 10);
        text.SetDataType(aftString, 10 + size - fields.defs.RecordSize());
        fields.defs.CalculateOffsets();
        ASSERT_EQ(fields.defs.RecordSize(), size);
    }
    std::vector<TZDBPageIndexEntry> ListedPages() {
        TZDBBTreeRecordPageIndex& index = Table().DiskRecords().PageIndex();
        const int32_t session = db.session->SessionID();
        std::vector<TZDBPageIndexEntry> pages;
        TZDBKeyPath path;
        for (bool ok = index.First(session, path); ok; ok = index.Next(session, path))
            pages.push_back(index.Entry(session, path));
        return pages;
    }

    TDiskTestDatabase db;
    TTestFields fields;
    TZDBIndexDefs indexes;
    TZDBConstraintDefs constraints;
    std::vector<uint8_t> buffer;
    TZDBTableCursor cursor;
    bool open = false;
};

TEST_F(DiskTableTest, RecordsAndIndexesSurviveReopening) {
    AddIndexDef("ix_cislo", "cislo");
    Create();
    EXPECT_TRUE(db.data->TableExists("KVITEMS"));
    Open();
    for (int32_t n : {30, 10, 50, 20, 40})
        ASSERT_TRUE(Post(n));
    EXPECT_EQ(Walk(-1), (std::vector<int32_t>{30, 10, 50, 20, 40}));
    EXPECT_EQ(WalkBackwards(), (std::vector<int32_t>{40, 20, 50, 10, 30}));
    EXPECT_EQ(Walk(IndexID("ix_cislo")), (std::vector<int32_t>{10, 20, 30, 40, 50}));

    Reopen();
    EXPECT_EQ(Table().RecordManager().RecordCount, 5);
    EXPECT_EQ(Walk(-1), (std::vector<int32_t>{30, 10, 50, 20, 40}));
    EXPECT_EQ(Walk(IndexID("ix_cislo")), (std::vector<int32_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(Walk(-1, "id"), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // The autoincrement values were stored with the state.
    ASSERT_TRUE(Post(60));
    EXPECT_EQ(fields.Integer(buffer, "id"), 6);
    Table().IndexManager().GetIndex(IndexID("ix_cislo")).Check(db.session->SessionID());
}

TEST_F(DiskTableTest, UpdateRewritesTheRecordInPlace) {
    AddIndexDef("ix_cislo", "cislo");
    Create();
    Open();
    for (int32_t n : {1, 2, 3})
        ASSERT_TRUE(Post(n));
    MoveTo(2);
    const TZDBRecordID where = cursor.RecordID;
    fields.SetInteger(buffer, "cislo", 99);
    fields.SetText(buffer, "jmeno", "nove");
    ASSERT_TRUE(Table().UpdateRecord(cursor));
    Reopen();
    MoveTo(99);
    EXPECT_EQ(CompareRecordIDs(cursor.RecordID, where), 0);
    EXPECT_EQ(fields.Text(buffer, "jmeno"), "nove");
    EXPECT_EQ(Walk(IndexID("ix_cislo")), (std::vector<int32_t>{1, 3, 99}));
}

TEST_F(DiskTableTest, PagesFillEmptyAndAreReused) {
    UseRecordSize(400);
    Create();
    Open();
    TZDBDiskRecordManager& records = Table().DiskRecords();
    EXPECT_EQ(records.RecordsPerPage(), 10);
    for (int32_t n = 1; n <= 11; ++n)
        ASSERT_TRUE(Post(n));
    std::vector<TZDBPageIndexEntry> pages = ListedPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].Value, 10);
    EXPECT_EQ(pages[1].Value, 1);

    // The second page's only record goes: the page is freed and no longer listed.
    MoveTo(11);
    EXPECT_EQ(cursor.RecordID.PageNo, pages[1].PageNo);
    ASSERT_TRUE(Table().DeleteRecord(cursor));
    ASSERT_EQ(ListedPages().size(), 1u);
    EXPECT_EQ(records.RecordCount, 10);

    // A slot freed in the last page is taken by the next insert.
    MoveTo(4);
    const TZDBRecordID freed = cursor.RecordID;
    ASSERT_TRUE(Table().DeleteRecord(cursor));
    ASSERT_TRUE(Post(12));
    EXPECT_EQ(CompareRecordIDs(cursor.RecordID, freed), 0);
    EXPECT_EQ(ListedPages().size(), 1u);
    EXPECT_EQ(Walk(-1), (std::vector<int32_t>{1, 2, 3, 12, 5, 6, 7, 8, 9, 10}));

    Reopen();
    EXPECT_EQ(Walk(-1), (std::vector<int32_t>{1, 2, 3, 12, 5, 6, 7, 8, 9, 10}));
    Table().DiskRecords().CheckPageIndex(db.session->SessionID());
}

TEST_F(DiskTableTest, CursorPlacementAfterDelete) {
    Create();
    Open();
    for (int32_t n : {1, 2, 3})
        ASSERT_TRUE(Post(n));
    MoveTo(2);
    ASSERT_TRUE(Table().DeleteRecord(cursor));
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 3);
    ASSERT_TRUE(Table().DeleteRecord(cursor)); // the last in order: the prior one follows
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 1);
    EXPECT_FALSE(cursor.BeforeFirst || cursor.AfterLast);
    ASSERT_TRUE(Table().DeleteRecord(cursor)); // the only record
    EXPECT_TRUE(cursor.BeforeFirst);
    EXPECT_FALSE(cursor.AfterLast);
    EXPECT_EQ(Table().GetRecord(cursor, grmNext), grrEOF);
    EXPECT_EQ(Table().RecordManager().RecordCount, 0);
    EXPECT_TRUE(ListedPages().empty());
}

TEST_F(DiskTableTest, GetRecordAtTheEdges) {
    Create();
    Open();
    EXPECT_EQ(Table().GetRecord(cursor, grmNext), grrEOF); // empty table
    ASSERT_TRUE(Post(1));
    ASSERT_TRUE(Post(2));
    TZDBDiskRecordManager& records = Table().DiskRecords();
    const int32_t session = db.session->SessionID();
    struct TCase {
        TZDBGetRecordMode Mode;
        bool BeforeFirst, AfterLast;
        int32_t Result, Cislo;
    } cases[] = {
        {grmNext, true, false, grrFound, 1},       {grmPrior, true, false, grrBOF, 0},
        {grmCurrent, true, false, grrNotFound, 0}, {grmPrior, false, true, grrFound, 2},
        {grmNext, false, true, grrEOF, 0},         {grmCurrent, false, true, grrNotFound, 0},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> record = fields.NewRecord();
        TZDBGetRecordRequest request;
        request.Mode = c.Mode;
        request.BeforeFirst = c.BeforeFirst;
        request.AfterLast = c.AfterLast;
        request.Buffer = record.data();
        records.GetRecord(session, request);
        EXPECT_EQ(request.Result, c.Result) << int(c.Mode) << c.BeforeFirst << c.AfterLast;
        if (c.Result == grrFound) {
            EXPECT_EQ(fields.Integer(record, "cislo"), c.Cislo);
            EXPECT_FALSE(request.BeforeFirst || request.AfterLast);
        }
    }
    // Identifiers that name no record: a free slot, a page that is no record page, no page.
    for (TZDBRecordID id : {TZDBRecordID{cursor.RecordID.PageNo, 7}, TZDBRecordID{2, 0},
                            TZDBRecordID{100000, 0}, TZDBRecordID{-5, 0}}) {
        TZDBGetRecordRequest request;
        request.RecordID = id;
        records.GetRecord(session, request);
        EXPECT_EQ(request.Result, grrNotFound) << id.PageNo;
    }
}

TEST_F(DiskTableTest, PhysicalRecNoAcrossPages) {
    UseRecordSize(400);
    Create();
    Open();
    for (int32_t n = 1; n <= 25; ++n)
        ASSERT_TRUE(Post(n));
    MoveTo(5);
    ASSERT_TRUE(Table().DeleteRecord(cursor));
    cursor.IndexID = -1;
    for (auto [recNo, cislo] : {std::pair{1, 1}, {4, 4}, {5, 6}, {10, 11}, {24, 25}}) {
        Table().SetRecNo(cursor, recNo);
        EXPECT_EQ(fields.Integer(buffer, "cislo"), cislo) << recNo;
        EXPECT_EQ(Table().GetRecNo(cursor), recNo);
    }
    EXPECT_ZDB_ERROR(Table().SetPhysicalRecNo(cursor, 25),
                     "Cannot set RecNo greater than RecordCount", 20113);
    const int64_t highest = Table().HighestPosition(db.session->SessionID());
    EXPECT_EQ(highest, (int64_t(ListedPages().back().PageNo) + 1) * 10);
    const TZDBRecordID id = cursor.RecordID;
    const int64_t position = Table().PositionOf(0, id);
    EXPECT_EQ(position, int64_t(id.PageNo) * 10 + id.Slot);
    EXPECT_EQ(CompareRecordIDs(Table().RecordIDAt(0, position), id), 0);
}

TEST_F(DiskTableTest, StateFileHoldsAutoincValuesCounterAndCount) {
    Create();
    Open();
    for (int32_t n = 1; n <= 5; ++n)
        ASSERT_TRUE(Post(n));
    const std::vector<uint8_t> state = Table().Files().ReadState(db.session->SessionID());
    ASSERT_EQ(state.size(), 4u + 3 * 8 + 8);
    EXPECT_EQ(zdb::LoadLE<int32_t>(state.data()), 3);
    EXPECT_EQ(zdb::LoadLE<int64_t>(state.data() + 4), 5); // id's last value
    EXPECT_EQ(zdb::LoadLE<int32_t>(state.data() + 28), Table().RecordManager().ChangeCounter);
    EXPECT_EQ(zdb::LoadLE<int32_t>(state.data() + 32), 5);

    // Only the low 32 bits of the count are stored.
    TZDBMemoryStream stream;
    Table().DiskRecords().RecordCount = (int64_t(1) << 32) + 5;
    Table().DiskRecords().WriteState(stream);
    EXPECT_EQ(zdb::LoadLE<int32_t>(stream.Memory() + 4), 5);
    Table().DiskRecords().RecordCount = 5;
}

TEST_F(DiskTableTest, DefinitionsThatCannotMakeATable) {
    TTestFields none;
    std::vector<uint8_t> scratch(8);
    TZDBTableCursor creator = db.Cursor(scratch);
    EXPECT_ZDB_ERROR(db.Table("empty").CreateTable(creator, none.defs, indexes, constraints),
                     "Error creating table - no fields were specified", 20128);

    TTestFields large;
    large.Add("text", aftString, 5000);
    EXPECT_ZDB_ERROR(db.Table("large").CreateTable(creator, large.defs, indexes, constraints),
                     "Cannot create table. Record is too large to fit in current database page. "
                     "Please increase page size of database file or decrease record size",
                     20174);

    Create();
    EXPECT_ZDB_ERROR(Create(), "Cannot create table. Table 'kvitems' already exists", 30395);
    std::vector<std::string> names;
    db.data->GetTableNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"kvitems"});
}

TEST_F(DiskTableTest, EmptyingKeepsTheTableAndResetsItsCounters) {
    AddIndexDef("ix_cislo", "cislo");
    Create();
    Open();
    for (int32_t n = 1; n <= 30; ++n)
        ASSERT_TRUE(Post(n));
    Table().EmptyTable(cursor);
    EXPECT_EQ(Table().RecordManager().RecordCount, 0);
    EXPECT_TRUE(ListedPages().empty());
    EXPECT_TRUE(Walk(IndexID("ix_cislo")).empty());
    Reopen();
    EXPECT_EQ(Table().RecordManager().RecordCount, 0);
    EXPECT_EQ(Table().RecordManager().ChangeCounter, 0);
    ASSERT_TRUE(Post(7));
    EXPECT_EQ(fields.Integer(buffer, "id"), 1);
    EXPECT_EQ(Walk(IndexID("ix_cislo")), std::vector<int32_t>{7});
}

TEST_F(DiskTableTest, RenamingMovesTheTableListEntry) {
    Create();
    Open();
    ASSERT_TRUE(Post(1));
    Close();
    std::vector<uint8_t> scratch = fields.NewRecord();
    TZDBTableCursor renamer = db.Cursor(scratch);
    Table().RenameTable(renamer, "items");
    EXPECT_FALSE(db.data->TableExists("kvitems"));
    EXPECT_TRUE(db.data->TableExists("items"));
    db.Reopen();
    TZDBDiskTableData& renamed = db.Table("items");
    buffer = fields.NewRecord();
    cursor = db.Cursor(buffer);
    renamed.OpenForCursor(cursor);
    EXPECT_EQ(renamed.GetRecord(cursor, grmNext), grrFound);
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 1);
    renamed.CloseForCursor(cursor);
}

TEST_F(DiskTableTest, DeletingFreesEverythingAndRemovesTheEntry) {
    AddIndexDef("ix_cislo", "cislo");
    Create();
    Open();
    for (int32_t n = 1; n <= 300; ++n)
        ASSERT_TRUE(Post(n));
    Close();

    std::vector<uint8_t> scratch = fields.NewRecord();
    TZDBTableCursor other = db.Cursor(scratch);
    Open();
    EXPECT_ZDB_ERROR(Table().DeleteTable(other),
                     "Cannot delete table 'kvitems'. Table is open by another dataset", 20017);
    Close();

    const int32_t pagesBefore = db.data->PageManager().GetPageCount();
    Table().DeleteTable(other);
    EXPECT_FALSE(db.data->TableExists("kvitems"));
    // The pages came free: a new table of the same size fits in the file as it is.
    Create();
    Open();
    for (int32_t n = 1; n <= 300; ++n)
        ASSERT_TRUE(Post(n));
    EXPECT_LE(db.data->PageManager().GetPageCount(), pagesBefore);
    EXPECT_EQ(Walk(IndexID("ix_cislo")).size(), 300u);
}

TEST_F(DiskTableTest, FailedDeleteKeepsTheTable) {
    UseRecordSize(400);
    Create();
    Open();
    for (int32_t n = 1; n <= 30; ++n)
        ASSERT_TRUE(Post(n));
    const int32_t root = Table().DiskRecords().PageIndex().RootPageNo();
    Close();
    // The record page index's root becomes a page of another type: walking it fails.
    const int64_t typeOffset = db.PageOffset(root) + 8;
    db.Close();
    db.WriteBytes(typeOffset, {ptTableBlob, 0});
    db.Open();
    std::vector<uint8_t> scratch = fields.NewRecord();
    TZDBTableCursor deleter = db.Cursor(scratch);
    EXPECT_THROW(Table().DeleteTable(deleter), EZDBException);
    EXPECT_TRUE(db.data->TableExists("kvitems"));
    EXPECT_TRUE(Table().Cursors().empty());
    // Nothing was freed: the table's files are all still there.
    db.Reopen();
    EXPECT_TRUE(db.data->TableExists("kvitems"));
    buffer = fields.NewRecord();
    cursor = db.Cursor(buffer);
    EXPECT_NO_THROW(Table().OpenForCursor(cursor));
    Table().CloseForCursor(cursor);
}

// Inserts go to the page the last insert left with room. A rollback gives back the pages the
// session took; a page given back must not receive the next record, or it would hold records
// while the free-space map offers it again.
TEST_F(DiskTableTest, PageTakenInARolledBackTransactionIsNotFilledAfterwards) {
    UseRecordSize(400);
    Create();
    Open();
    for (int32_t n = 1; n <= 11; ++n)
        ASSERT_TRUE(Post(n));
    const int32_t freed = ListedPages().back().PageNo;
    MoveTo(11);
    ASSERT_TRUE(Table().DeleteRecord(cursor)); // the second page is freed and committed

    db.session->inTransaction = true;
    ASSERT_TRUE(Post(12));
    ASSERT_EQ(cursor.RecordID.PageNo, freed); // the freed page is taken again...
    ASSERT_TRUE(Post(13));                    // ...and has room for more
    db.data->Rollback(db.session->SessionID());
    db.session->inTransaction = false;
    EXPECT_EQ(Walk(-1), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // Enough records that new pages are needed after the first one that takes them.
    std::vector<int32_t> expected = Walk(-1);
    for (int32_t n = 14; n <= 38; ++n) {
        ASSERT_TRUE(Post(n));
        expected.push_back(n);
    }
    EXPECT_EQ(Walk(-1), expected);
    EXPECT_EQ(Table().RecordManager().RecordCount, 35);
    Table().DiskRecords().CheckPageIndex(db.session->SessionID());
    Reopen();
    EXPECT_EQ(Walk(-1), expected);
}

// A failed insert outside a transaction undoes the session's changes, the page that was to take
// the record included.
TEST_F(DiskTableTest, FailedInsertForgetsThePageWithRoom) {
    UseRecordSize(400);
    Create();
    Open();
    for (int32_t n = 1; n <= 3; ++n)
        ASSERT_TRUE(Post(n));
    const int32_t page = ListedPages().front().PageNo;
    Close();
    // The page stops being a record page of the table: the next insert cannot use it.
    const int64_t typeOffset = db.PageOffset(page) + 8;
    db.Close();
    db.WriteBytes(typeOffset, {ptTableBlob, 0});
    db.Open();
    Open();
    EXPECT_FALSE(Post(4));
    EXPECT_EQ(Table().RecordManager().RecordCount, 3);
}

// Another process fills the page this one last inserted into and adds pages of its own: every
// record of both is there afterwards, in physical order, and the counts agree.
TEST_F(DiskTableTest, PageFilledByAnotherProcess) {
    UseRecordSize(400);
    Create();
    db.Close();
    db.Open(true);
    Open();
    for (int32_t n = 1; n <= 3; ++n) {
        Table().RefreshState(db.session->SessionID());
        ASSERT_TRUE(Post(n));
    }
    std::vector<int32_t> expected = {1, 2, 3};
    for (int32_t n = 4; n <= 23; ++n)
        expected.push_back(n);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(InsertInAnotherProcess(db.path, fields, {expected.begin() + 3, expected.end()}));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    for (int32_t n = 24; n <= 30; ++n) {
        Table().RefreshState(db.session->SessionID());
        ASSERT_TRUE(Post(n));
        expected.push_back(n);
    }
    EXPECT_EQ(Walk(-1), expected);
    EXPECT_EQ(Table().GetRecordCount(cursor), 30);
    Table().DiskRecords().CheckPageIndex(db.session->SessionID());
}

// What a scan walking physical order meets while records are added, changed and deleted between
// its steps, inside and outside transactions, including rolled-back pages: every step gives the
// record a model of the table puts next (or before), with its current value. More pages than
// one search of the record page index hands over, so the walk crosses those runs.
// Another engine session of the process on the same database.
class TOtherSession {
public:
    explicit TOtherSession(TDiskTestDatabase& db) : db_(db) {
        db.data->RegisterSession(registration_);
        session_ = std::make_unique<TTestSession>(registration_.SessionID);
    }
    ~TOtherSession() { db_.data->UnregisterSession(registration_); }
    TOtherSession(const TOtherSession&) = delete;
    TOtherSession& operator=(const TOtherSession&) = delete;

    TTestSession& Session() { return *session_; }
    // A cursor of this session over the buffer (not opened yet).
    TZDBTableCursor Cursor(std::vector<uint8_t>& buffer) {
        TZDBTableCursor cursor = db_.Cursor(buffer);
        cursor.Session = session_.get();
        cursor.ConnectionSlot = registration_.ConnectionSlot;
        return cursor;
    }

private:
    TDiskTestDatabase& db_;
    TZDBSessionRegistration registration_;
    std::unique_ptr<TTestSession> session_;
};

// The scans below run with the file mapped (pages nobody holds read in place) and without.
class DiskTableScanTest : public DiskTableTest, public testing::WithParamInterface<bool> {
protected:
    DiskTableScanTest() { db.readInPlace = GetParam(); }
    // Whether pages were read in place: exactly when the file is mapped.
    void ExpectReadInPlace() {
        EXPECT_EQ(db.data->PageManager().ReadsInPlace(), GetParam());
        EXPECT_EQ(db.data->PageManager().PagesReadInPlace() > 0, GetParam());
    }
};

TEST_P(DiskTableScanTest, ScanStepsSeeEveryChangeMadeBetweenThem) {
    UseRecordSize(400);
    Create();
    Open();
    using TKey = std::pair<int32_t, int32_t>;
    std::map<TKey, int32_t> model;
    auto post = [&](int32_t value) {
        ASSERT_TRUE(Post(value));
        model[{cursor.RecordID.PageNo, cursor.RecordID.Slot}] = value;
    };
    auto placeOn = [&](const TKey& key) {
        cursor.IndexID = -1;
        cursor.RecordID = {key.first, static_cast<uint16_t>(key.second)};
        cursor.BeforeFirst = false;
        cursor.AfterLast = false;
        ASSERT_EQ(Table().GetRecord(cursor, grmCurrent), grrFound);
    };
    db.session->inTransaction = true;
    for (int32_t n = 1; n <= 1500; ++n)
        post(n);
    db.session->inTransaction = false;
    db.data->Commit(db.session->SessionID(), false);
    // Committed pages stay in the cache; after a reopen the scan reads them from the file.
    Reopen();

    std::vector<uint8_t> record = fields.NewRecord();
    TZDBTableCursor walker = db.Cursor(record);
    Table().OpenForCursor(walker);
    std::mt19937 random(7);
    int32_t next = 10000;
    auto randomKey = [&] {
        auto it = model.begin();
        std::advance(it, static_cast<long>(random() % model.size()));
        return it->first;
    };
    auto step = [&](TZDBGetRecordMode mode) {
        const TKey at{walker.RecordID.PageNo, walker.RecordID.Slot};
        auto expected = model.end();
        if (mode == grmNext) {
            expected = walker.BeforeFirst ? model.begin() : model.upper_bound(at);
        } else if (!walker.BeforeFirst) {
            auto below = walker.AfterLast ? model.end() : model.lower_bound(at);
            if (below != model.begin()) expected = std::prev(below);
        }
        const int32_t result = Table().GetRecord(walker, mode);
        if (expected == model.end()) {
            ASSERT_EQ(result, mode == grmNext ? grrEOF : grrBOF);
            walker.BeforeFirst = mode == grmNext;
            walker.AfterLast = false;
            return;
        }
        ASSERT_EQ(result, grrFound);
        ASSERT_EQ(TKey(walker.RecordID.PageNo, walker.RecordID.Slot), expected->first);
        ASSERT_EQ(fields.Integer(record, "cislo"), expected->second);
    };
    walker.BeforeFirst = true;
    for (int phase = 0; phase < 6; ++phase) {
        // 0, 3: each change committed; 1, 4: a transaction committed; 2, 5: one rolled back.
        const bool transaction = phase % 3 != 0;
        const std::map<TKey, int32_t> before = model;
        db.session->inTransaction = transaction;
        for (int i = 0; i < 400; ++i) {
            const uint32_t what = random() % 10;
            if (what < 5) {
                step(grmNext);
            } else if (what == 5) {
                step(grmPrior);
            } else if (what == 6) {
                post(next++);
            } else if (what == 7 && !model.empty()) {
                const TKey key = randomKey();
                placeOn(key);
                fields.SetInteger(buffer, "cislo", next);
                ASSERT_TRUE(Table().UpdateRecord(cursor));
                model[key] = next++;
            } else if (!model.empty()) {
                // Now and then a whole page goes, so pages are freed under the scan.
                const TKey key = randomKey();
                const bool wholePage = random() % 4 == 0;
                std::vector<TKey> doomed;
                for (const auto& [other, value] : model)
                    if (other == key || (wholePage && other.first == key.first))
                        doomed.push_back(other);
                for (const TKey& gone : doomed) {
                    placeOn(gone);
                    ASSERT_TRUE(Table().DeleteRecord(cursor));
                    model.erase(gone);
                }
            }
            if (HasFatalFailure()) return;
        }
        db.session->inTransaction = false;
        if (phase % 3 == 2) {
            db.data->Rollback(db.session->SessionID());
            model = before;
        } else if (transaction) {
            db.data->Commit(db.session->SessionID(), false);
        }
        for (int i = 0; i < 30; ++i) {
            step(grmNext);
            if (HasFatalFailure()) return;
        }
    }
    Table().CloseForCursor(walker);
    std::vector<int32_t> values;
    for (const auto& [key, value] : model)
        values.push_back(value);
    EXPECT_EQ(Walk(-1), values);
    EXPECT_EQ(Table().RecordManager().RecordCount, static_cast<int64_t>(model.size()));
    Table().DiskRecords().CheckPageIndex(db.session->SessionID());
    ExpectReadInPlace();
}

// Two sessions of the process: a scan of one does not see the other's uncommitted changes of
// the page it stands on, and sees them once they are committed.
TEST_P(DiskTableScanTest, ScanOfOneSessionSeesAnotherSessionsChangesOnlyOnceCommitted) {
    UseRecordSize(400);
    Create();
    Open();
    for (int32_t n = 1; n <= 5; ++n)
        ASSERT_TRUE(Post(n));
    TOtherSession other(db);
    std::vector<uint8_t> record = fields.NewRecord();
    TZDBTableCursor walker = other.Cursor(record);
    Table().OpenForCursor(walker);
    walker.BeforeFirst = true;
    auto walk = [&] {
        std::vector<int32_t> values;
        while (Table().GetRecord(walker, grmNext) == grrFound)
            values.push_back(fields.Integer(record, "cislo"));
        walker.BeforeFirst = true;
        walker.AfterLast = false;
        return values;
    };
    for (int32_t n = 1; n <= 4; ++n) {
        ASSERT_EQ(Table().GetRecord(walker, grmNext), grrFound);
        ASSERT_EQ(fields.Integer(record, "cislo"), n);
    }

    // The new record goes into the page the reader stands on, as does the next change.
    db.session->inTransaction = true;
    ASSERT_TRUE(Post(6));
    ASSERT_EQ(Table().GetRecord(walker, grmNext), grrFound);
    EXPECT_EQ(fields.Integer(record, "cislo"), 5);
    EXPECT_EQ(Table().GetRecord(walker, grmNext), grrEOF);
    MoveTo(3);
    fields.SetInteger(buffer, "cislo", 33);
    ASSERT_TRUE(Table().UpdateRecord(cursor));
    MoveTo(4);
    ASSERT_TRUE(Table().DeleteRecord(cursor));
    walker.BeforeFirst = true;
    walker.AfterLast = false;
    EXPECT_EQ(walk(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    db.session->inTransaction = false;
    db.data->Commit(db.session->SessionID(), false);
    EXPECT_EQ(walk(), (std::vector<int32_t>{1, 2, 33, 5, 6}));
    Table().CloseForCursor(walker);
}

// A scan standing on a page read in place goes on after commits that rewrite that page and the
// next one: another session's, then its own (whose changes it sees before the commit too).
TEST_P(DiskTableScanTest, ScanGoesOnAfterAnotherSessionsCommitAndItsOwn) {
    UseRecordSize(400);
    Create();
    Open();
    db.session->inTransaction = true;
    for (int32_t n = 1; n <= 40; ++n)
        ASSERT_TRUE(Post(n));
    db.session->inTransaction = false;
    db.data->Commit(db.session->SessionID(), false);
    const int32_t perPage = Table().DiskRecords().RecordsPerPage();
    ASSERT_LT(2 * perPage, 40);
    Reopen();

    TOtherSession other(db);
    std::vector<uint8_t> record = fields.NewRecord();
    TZDBTableCursor walker = other.Cursor(record);
    Table().OpenForCursor(walker);
    walker.BeforeFirst = true;
    auto next = [&] {
        EXPECT_EQ(Table().GetRecord(walker, grmNext), grrFound);
        return fields.Integer(record, "cislo");
    };
    // The reader stands on the first page's second record.
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(next(), 2);
    // Another session rewrites the record after it, and one on the next page, and commits.
    MoveTo(3);
    fields.SetInteger(buffer, "cislo", 303);
    ASSERT_TRUE(Table().UpdateRecord(cursor));
    MoveTo(perPage + 2);
    fields.SetInteger(buffer, "cislo", 1002);
    ASSERT_TRUE(Table().UpdateRecord(cursor));
    EXPECT_EQ(next(), 303);
    for (int32_t n = 4; n <= perPage + 1; ++n)
        EXPECT_EQ(next(), n);
    // Now the reader's own session changes the record after it and the next page's last one.
    other.Session().inTransaction = true;
    std::vector<uint8_t> mine = fields.NewRecord();
    TZDBTableCursor writer = other.Cursor(mine);
    Table().OpenForCursor(writer);
    for (const auto& [from, to] : {std::pair{1002, 2002}, std::pair{2 * perPage, 3000}}) {
        writer.BeforeFirst = true;
        while (Table().GetRecord(writer, grmNext) == grrFound &&
               fields.Integer(mine, "cislo") != from) {
        }
        ASSERT_EQ(fields.Integer(mine, "cislo"), from);
        fields.SetInteger(mine, "cislo", to);
        ASSERT_TRUE(Table().UpdateRecord(writer));
    }
    Table().CloseForCursor(writer);
    // Its own changes are seen before they are committed, and after.
    EXPECT_EQ(next(), 2002);
    other.Session().inTransaction = false;
    db.data->Commit(other.Session().SessionID(), false);
    for (int32_t n = perPage + 3; n < 2 * perPage; ++n)
        EXPECT_EQ(next(), n);
    EXPECT_EQ(next(), 3000);
    for (int32_t n = 2 * perPage + 1; n <= 40; ++n)
        EXPECT_EQ(next(), n);
    EXPECT_EQ(Table().GetRecord(walker, grmNext), grrEOF);
    Table().CloseForCursor(walker);
    ExpectReadInPlace();
}

INSTANTIATE_TEST_SUITE_P(Reads, DiskTableScanTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InPlace" : "FromFile");
                         });

// Inside a transaction the stored state waits for the commit; the counts and autoincrement
// values in memory stay current meanwhile (also when the cursor asks for the state before an
// insert), a rollback restores the committed ones, and closing the table writes the state into
// the transaction.
TEST_F(DiskTableTest, TransactionStateIsStoredByItsCommit) {
    Create();
    Open();
    ASSERT_TRUE(Post(1));
    ASSERT_TRUE(Post(2));
    const int32_t session = db.session->SessionID();
    const std::vector<uint8_t> committed = Table().Files().ReadState(session);

    db.session->inTransaction = true;
    for (int32_t n = 3; n <= 7; ++n) {
        Table().RefreshState(session);
        ASSERT_TRUE(Post(n));
    }
    EXPECT_EQ(Table().Files().ReadState(session), committed);
    EXPECT_EQ(Table().GetRecordCount(cursor), 7);
    EXPECT_EQ(fields.Integer(buffer, "id"), 7);
    db.data->Rollback(session);
    db.session->inTransaction = false;
    EXPECT_EQ(Table().GetRecordCount(cursor), 2);
    EXPECT_EQ(Walk(-1), (std::vector<int32_t>{1, 2}));
    ASSERT_TRUE(Post(8));
    EXPECT_EQ(fields.Integer(buffer, "id"), 3);

    db.session->inTransaction = true;
    ASSERT_TRUE(Post(9));
    ASSERT_TRUE(Post(10));
    db.session->inTransaction = false;
    db.data->Commit(session, true);
    EXPECT_NE(Table().Files().ReadState(session), committed);
    Reopen();
    EXPECT_EQ(Table().GetRecordCount(cursor), 5);
    Table().DiskRecords().CheckPageIndex(db.session->SessionID());

    // The table closes before the transaction ends: the state goes with the transaction.
    for (bool commit : {false, true}) {
        db.session->inTransaction = true;
        ASSERT_TRUE(Post(11));
        Close();
        db.session->inTransaction = false;
        if (commit)
            db.data->Commit(db.session->SessionID(), true);
        else
            db.data->Rollback(db.session->SessionID());
        db.Reopen();
        Open();
        EXPECT_EQ(Table().GetRecordCount(cursor), commit ? 6 : 5);
        Table().DiskRecords().CheckPageIndex(db.session->SessionID());
    }
}

// Runs in a child process: a committed transaction of inserts, then another one the process
// dies in. Exit status 0 when it got that far.
int TransactionsInAnotherProcess(const std::string& path, const TTestFields& fields) {
    try {
        std::vector<uint8_t> record = fields.NewRecord();
        TOtherProcessTable other(path, false, record);
        auto insert = [&](int32_t count) {
            other.session.inTransaction = true;
            std::vector<int32_t> values(static_cast<size_t>(count));
            std::iota(values.begin(), values.end(), 100);
            const bool inserted = InsertAsCursor(other.table, other.cursor, fields, values);
            other.session.inTransaction = false;
            return inserted;
        };
        if (!insert(40)) return 2;
        other.data.Commit(other.session.SessionID(), true);
        if (!insert(25)) return 2;
        _exit(0); // dies with the second transaction open, nothing closed
    } catch (...) {
        return 1;
    }
}

// What another process sees of a transaction: the committed one whole, the one it died in not at
// all; the stored count agrees with the records.
TEST_F(DiskTableTest, AnotherProcessCommitsOneTransactionAndDiesInTheNext) {
    Create();
    Open();
    ASSERT_TRUE(Post(1));
    Close();
    db.Close();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(TransactionsInAnotherProcess(db.path, fields));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    db.Open();
    Open();
    EXPECT_EQ(Table().GetRecordCount(cursor), 41);
    EXPECT_EQ(Walk(-1).size(), 41u);
    Table().DiskRecords().CheckPageIndex(db.session->SessionID());
    ASSERT_TRUE(Post(2));
    EXPECT_EQ(fields.Integer(buffer, "id"), 42);
}

} // namespace
