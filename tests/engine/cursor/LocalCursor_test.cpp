// The local cursor on disk tables of a real database file: table-level operations, the record
// layout, inserting with autoincrement values, navigation by index and in physical order under
// ranges, editing and its conflicts between sessions, deleting, batches and refusals.
#include "CursorTestSupport.h"

#include "platform/text/UserLocale.h"

namespace {

// Each test gets a new database file and one session. Tables are made by the tests themselves,
// through CreateItems or ItemsWith.
class LocalCursor : public ::testing::Test {
protected:
    LocalCursor() : process(dir.File("items.zdb")) {
        SetUserLocale("cs_CZ");
        process.CreateDatabase();
        session = process.Connect();
    }
    ~LocalCursor() override { SetUserLocale(""); }

    void CreateItems(TZDBLocalSession& on) {
        TTestCursor creator(on);
        // The creating cursor opens the table exclusively only for the CreateTable call; it goes
        // out of scope on return.
        creator.cursor.Settings().Exclusive = true;
        creator.cursor.CreateTable(defs.fields, defs.indexes, defs.constraints);
    }
    // The item table with records numbered as given, and a cursor open on it.
    std::unique_ptr<TTestCursor> ItemsWith(const std::vector<int32_t>& cislos) {
        // Creates the table each call, so a test uses ItemsWith at most once.
        CreateItems(*session);
        auto items = std::make_unique<TTestCursor>(*session);
        items->Open();
        for (int32_t cislo : cislos)
            EXPECT_EQ(items->Add(cislo, "item " + std::to_string(cislo)), crOK);
        return items;
    }

    TTestTempDir dir;
    TCursorProcess process;
    std::unique_ptr<TZDBLocalSession> session;
    TItemTableDefs defs;
};

} // namespace

TEST_F(LocalCursor, TableLevelOperationsNeedTheTableAndRefuseBadNames) {
    TTestCursor missing(*session, "nothing");
    // The same message is expected from all three operations, each with its own code: 20132 for
    // delete, 20133 for empty and 20134 for rename.
    const std::pair<std::string, int32_t> notFound[] = {
        {"Table 'nothing' not found", 20132},
        {"Table 'nothing' not found", 20133},
        {"Table 'nothing' not found", 20134},
    };
    EXPECT_EQ(ErrorOf([&] { missing.cursor.DeleteTable(); }), notFound[0]);
    EXPECT_EQ(ErrorOf([&] { missing.cursor.EmptyTable(); }), notFound[1]);
    EXPECT_EQ(ErrorOf([&] { missing.cursor.RenameTable("other"); }), notFound[2]);
    // Any nonzero code is accepted for Open, and the cursor must stay closed afterwards.
    EXPECT_NE(ErrorOf([&] { missing.cursor.Open(nullptr, nullptr, nullptr); }).second, 0);
    EXPECT_FALSE(missing.cursor.IsOpen());

    CreateItems(*session);
    TTestCursor other(*session, "other");
    other.cursor.CreateTable(defs.fields, defs.indexes, defs.constraints);
    TTestCursor items(*session);
    EXPECT_EQ(ErrorOf([&] { items.cursor.RenameTable("kvitems"); }),
              std::make_pair(std::string("Cannot rename table 'kvitems' into itself"), 30452));
    // "OTHER" clashes with the table "other", so this existence check ignores case.
    EXPECT_EQ(ErrorOf([&] { items.cursor.RenameTable("OTHER"); }),
              std::make_pair(std::string("Table OTHER already exists"), 30451));
    // Renaming "kvitems" to itself is refused above, but "KVITEMS", which differs only in case,
    // goes through. The settings and the session's table names then use the new spelling.
    items.cursor.RenameTable("KVITEMS");
    EXPECT_EQ(items.cursor.Settings().TableName, "KVITEMS");
    std::vector<std::string> names;
    session->GetTableNames(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "KVITEMS"), names.end());

    other.cursor.DeleteTable();
    EXPECT_FALSE(session->TableExists("other"));
}

TEST_F(LocalCursor, AnUnopenedCursorRefusesRecordWork) {
    TTestCursor items(*session);
    // GetRecord and GetRecordCount both raise 10003 on an unopened cursor.
    EXPECT_EQ(ErrorOf([&] { items.cursor.GetRecord(grmNext); }).second, 10003);
    EXPECT_EQ(ErrorOf([&] { items.cursor.GetRecordCount(); }).second, 10003);
    // The second argument becomes the code of the error, here 10000 (IsFieldNull with 10301 below
    // does the same). FieldCount is 0 because nothing is open.
    EXPECT_EQ(
        ErrorOf([&] { items.cursor.GetFieldValue(0, 10000); }),
        std::make_pair(std::string("Invalid field number - FieldNo = 0, FieldCount = 0"), 10000));
    // Close on a cursor that was never opened is called outside ErrorOf, so it must not raise.
    items.cursor.Close();
}

TEST_F(LocalCursor, OpeningLaysOutTheRecordBufferAfterTheFields) {
    auto items = ItemsWith({});
    const TZDBLocalCursor& c = items->cursor;
    ASSERT_EQ(c.FieldDefs().Count(), 4);
    const TZDBFieldDef& last = c.FieldDefs().GetFieldDef(fObrazek);
    // The picture field is the last one in memory, so the field data ends where its bytes end.
    EXPECT_EQ(c.DataSize(), last.MemoryOffset + last.MemoryDataSize);
    EXPECT_EQ(c.BookmarkOffset(), c.DataSize());
    // The bookmark starts right where the data ends, and calculated fields start 7 bytes later.
    // The bookmark area therefore spans those 7 bytes.
    EXPECT_EQ(c.BufferSize(), c.DataSize() + 7);
    EXPECT_EQ(c.CalcFieldOffset(), c.DataSize() + 7);
    EXPECT_EQ(c.IndexDefs().Count(), 1);
    EXPECT_TRUE(c.BeforeFirst());

    // After InitRecord with `true`, all four fields read as NULL. Field 4 is out of range and
    // raises the given code, 10301.
    items->cursor.InitRecord(items->buffer.data(), true);
    for (int32_t field = 0; field < 4; ++field)
        EXPECT_TRUE(items->cursor.IsFieldNull(field, 10000)) << field;
    EXPECT_EQ(
        ErrorOf([&] { items->cursor.IsFieldNull(4, 10301); }),
        std::make_pair(std::string("Invalid field number - FieldNo = 4, FieldCount = 4"), 10301));
}

TEST_F(LocalCursor, InsertsDrawAutoincrementValuesAndMarkTheBookmark) {
    auto items = ItemsWith({});
    ASSERT_EQ(items->Add(30, "a"), crOK);
    // After an insert posts, the buffer carries the inserted flag at BookmarkFlagOffset and the
    // new record's ID as its bookmark.
    EXPECT_EQ(items->buffer[static_cast<size_t>(items->cursor.BookmarkFlagOffset())], bfInserted);
    EXPECT_EQ(TZDBCursor::BookmarkOf(items->buffer.data(), items->cursor.BookmarkOffset()),
              items->cursor.RecordID());
    EXPECT_EQ(items->Int(fId), 1);

    items->NewRecord();
    // An explicit id of 10 is given instead of letting the counter draw one.
    items->Set(fId, 10);
    items->Set(fCislo, 20);
    items->cursor.Post(true);
    ASSERT_EQ(items->cursor.ResultCode(), crOK);
    ASSERT_EQ(items->Add(10, "c"), crOK);
    // Trace: the counter gave 1, then the explicit 10 raised it, so the next draw is 11.
    // GetLastSequenceValue reports that same 11.
    EXPECT_EQ(items->Int(fId), 11) << "a given value raises the counter";
    EXPECT_EQ(items->cursor.GetLastSequenceValue(fId), 11);
    EXPECT_EQ(items->cursor.GetRecordCount(), 3);

    items->NewRecord();
    items->SetText(fJmeno, "no number");
    // No cislo is set on this record.
    items->cursor.Post(true);
    EXPECT_EQ(items->cursor.ResultCode(), crOtherError);
    EXPECT_NE(items->cursor.ResultText().find("cislo"), std::string::npos)
        << items->cursor.ResultText();
    // The post without cislo fails with crOtherError, its text names the field, and the count
    // stays at 3.
    EXPECT_EQ(items->cursor.GetRecordCount(), 3);
}

TEST_F(LocalCursor, NavigatesInPhysicalOrderOrByIndexWithRecNo) {
    auto items = ItemsWith({30, 10, 20});
    // Physical order is insertion order; ByCislo then sorts by number.
    EXPECT_EQ(items->Cislos(), (std::vector<int32_t>{30, 10, 20}));
    items->cursor.SetIndexName("ByCislo");
    EXPECT_NE(items->cursor.IndexID(), -1);
    EXPECT_EQ(items->Cislos(), (std::vector<int32_t>{10, 20, 30}));

    // Last leaves the cursor after the last record, so grmPrior fetches 30, which is RecNo 3 in
    // index order.
    items->cursor.Last();
    ASSERT_EQ(items->cursor.GetRecord(grmPrior), grrFound);
    EXPECT_EQ(items->Int(fCislo), 30);
    EXPECT_EQ(items->cursor.GetRecNo(), 3);
    // SetRecNo moves to record 2 in the current order and loads it. Two grmNext calls later the
    // cursor is past the end.
    items->cursor.SetRecNo(2);
    EXPECT_EQ(items->Int(fCislo), 20);
    EXPECT_EQ(items->cursor.GetRecNo(), 2);
    ASSERT_EQ(items->cursor.GetRecord(grmNext), grrFound);
    EXPECT_EQ(items->cursor.GetRecord(grmNext), grrEOF);
    EXPECT_TRUE(items->cursor.AfterLast());

    items->cursor.SetIndexName("nonsense");
    // An unknown index name raises nothing and drops back to natural order.
    EXPECT_EQ(items->cursor.IndexID(), -1) << "an unknown name gives the natural order";
}

TEST_F(LocalCursor, ARangeLimitsNavigationAndTheRecordCount) {
    auto items = ItemsWith({50, 10, 40, 20, 30});
    items->cursor.SetIndexName("ByCislo");
    std::vector<uint8_t> start(items->buffer.size());
    std::vector<uint8_t> end(items->buffer.size());
    // Set writes through the cursor's current buffer. Each key buffer is made current in turn, and
    // the record buffer is restored right after.
    for (auto [key, value] : {std::pair{&start, 20}, std::pair{&end, 40}}) {
        items->cursor.InitRecord(key->data(), false);
        items->cursor.SetBuffer(key->data());
        items->Set(fCislo, value);
    }
    items->cursor.SetBuffer(items->buffer.data());

    // With both flags false the range 20..40 includes its ends: 20, 30 and 40. With both true the
    // ends are excluded and only 30 is left.
    items->cursor.SetRange(start.data(), false, 0, end.data(), false, 0);
    EXPECT_TRUE(items->cursor.HasRange());
    EXPECT_EQ(items->Cislos(), (std::vector<int32_t>{20, 30, 40}));
    // The range also limits GetRecordCount, not only navigation. ClearRange brings back all 5.
    EXPECT_EQ(items->cursor.GetRecordCount(), 3);
    items->cursor.SetRange(start.data(), true, 0, end.data(), true, 0);
    EXPECT_EQ(items->Cislos(), (std::vector<int32_t>{30}));
    EXPECT_EQ(items->cursor.GetRecordCount(), 1);
    items->cursor.ClearRange();
    EXPECT_EQ(items->cursor.GetRecordCount(), 5);
}

TEST_F(LocalCursor, EditAndPostUpdateTheRecordAndIndexes) {
    auto items = ItemsWith({10, 20});
    items->cursor.SetIndexName("ByCislo");
    ASSERT_TRUE(items->Find(10));
    items->cursor.Edit();
    ASSERT_EQ(items->cursor.ResultCode(), crOK);
    // The number changes from 10 to 25 under ByCislo, and the index order follows after the Post.
    items->Set(fCislo, 25);
    items->cursor.Post(false);
    ASSERT_EQ(items->cursor.ResultCode(), crOK);
    EXPECT_EQ(items->Cislos(), (std::vector<int32_t>{20, 25}));

    ASSERT_TRUE(items->Find(20));
    items->cursor.Edit();
    items->cursor.Post(false);
    EXPECT_EQ(items->cursor.ResultCode(), crOK) << "an unchanged record posts as well";
}

TEST_F(LocalCursor, UpdatesAndDeletesSeeWhatAnotherSessionDidSinceTheRecordWasRead) {
    // The second session's cursor changes or deletes each record between this cursor reading it
    // and acting on it.
    auto items = ItemsWith({10, 20, 30});
    auto otherSession = process.Connect();
    TTestCursor other(*otherSession);
    other.Open();

    // Modified since Edit: the update is refused and the buffer keeps the user's values.
    ASSERT_TRUE(items->Find(10));
    items->cursor.Edit();
    ASSERT_EQ(items->cursor.ResultCode(), crOK);
    ASSERT_TRUE(other.Find(10));
    other.cursor.Edit();
    other.SetText(fJmeno, "changed by the other");
    other.cursor.Post(false);
    ASSERT_EQ(other.cursor.ResultCode(), crOK);
    items->SetText(fJmeno, "mine");
    items->cursor.Post(false);
    // The other session posted after this Edit, so the Post is refused with crUpdateModified.
    EXPECT_EQ(items->cursor.ResultCode(), crUpdateModified);
    EXPECT_EQ(items->cursor.ResultText(),
              "Error updating record - record was modified by other process");

    // Deleted since Edit.
    ASSERT_TRUE(items->Find(20));
    items->cursor.Edit();
    ASSERT_TRUE(other.Find(20));
    other.cursor.Delete();
    ASSERT_EQ(other.cursor.ResultCode(), crOK);
    items->cursor.Post(false);
    // The record was deleted after this Edit, so the Post reports crUpdateDeleted.
    EXPECT_EQ(items->cursor.ResultCode(), crUpdateDeleted);

    // A delete of a record read before another session changed it, then of one it deleted.
    ASSERT_TRUE(items->Find(30));
    ASSERT_TRUE(other.Find(30));
    other.cursor.Edit();
    other.Set(fCislo, 31);
    other.cursor.Post(false);
    items->cursor.Delete();
    // 30 was read before the other session renumbered it to 31, so the delete is refused as
    // modified.
    EXPECT_EQ(items->cursor.ResultCode(), crDeleteModified);
    ASSERT_TRUE(items->Find(31));
    ASSERT_TRUE(other.Find(31));
    other.cursor.Delete();
    // 31 was read and then deleted by the other session, so this delete reports crDeleteDeleted.
    // Only record 10 is left.
    items->cursor.Delete();
    EXPECT_EQ(items->cursor.ResultCode(), crDeleteDeleted);
    EXPECT_EQ(items->cursor.GetRecordCount(), 1);
}

TEST_F(LocalCursor, DeletingMovesToTheNextRecordElseThePriorOne) {
    auto items = ItemsWith({10, 20, 30});
    items->cursor.SetIndexName("ByCislo");
    ASSERT_TRUE(items->Find(20));
    items->cursor.Delete();
    ASSERT_EQ(items->cursor.ResultCode(), crOK);
    // Under ByCislo, deleting 20 moves to the next record, 30, and the buffer's bookmark follows
    // it.
    EXPECT_EQ(items->Int(fCislo), 30);
    EXPECT_EQ(TZDBCursor::BookmarkOf(items->buffer.data(), items->cursor.BookmarkOffset()),
              items->cursor.RecordID());
    items->cursor.Delete();
    EXPECT_EQ(items->Int(fCislo), 10) << "no next record: the prior one";
    items->cursor.Delete();
    // With the last record gone the cursor is before the first record and the table is empty.
    EXPECT_TRUE(items->cursor.BeforeFirst());
    EXPECT_EQ(items->cursor.GetRecordCount(), 0);
}

TEST_F(LocalCursor, ABatchCommitsOnceOrIsRolledBackWhole) {
    auto items = ItemsWith({1});
    items->cursor.BeginBatch();
    ASSERT_EQ(items->Add(2, "b"), crOK);
    ASSERT_EQ(items->Add(3, "c"), crOK);
    // Both inserts of the batch are undone together, leaving only record 1.
    items->cursor.RollbackBatch();
    EXPECT_EQ(items->Cislos(), (std::vector<int32_t>{1}));
    items->cursor.BeginBatch();
    ASSERT_EQ(items->Add(4, "d"), crOK);
    items->cursor.CommitBatch();
    // A RollbackBatch after CommitBatch has nothing to undo, so record 4 stays.
    items->cursor.RollbackBatch();
    EXPECT_EQ(items->Cislos(), (std::vector<int32_t>{1, 4})) << "nothing left to roll back";

    session->StartTransaction();
    items->cursor.BeginBatch();
    ASSERT_EQ(items->Add(5, "e"), crOK);
    items->cursor.RollbackBatch();
    // Inside a transaction RollbackBatch does not undo the insert, and 1, 4 and 5 are counted. The
    // session's Rollback ends the transaction.
    EXPECT_EQ(items->cursor.GetRecordCount(), 3) << "inside a transaction the batch is its";
    session->Rollback();
}

TEST_F(LocalCursor, IndexesAreAddedDeletedAndFoundByTheirFields) {
    auto items = ItemsWith({2, 1});
    TZDBIndexDef byName;
    byName.Name = "ByJmeno";
    byName.SetColumns({"jmeno"}, {"DESC"}, {"NO_CASE"});
    items->cursor.AddIndex(byName);
    EXPECT_EQ(
        ErrorOf([&] { items->cursor.AddIndex(byName); }),
        std::make_pair(std::string("Cannot create index 'ByJmeno'. Index already exists"), 20022));
    EXPECT_EQ(items->cursor.IndexDefs().Count(), 2);
    EXPECT_TRUE(items->cursor.IndexExists({"jmeno"}, {"DESC"}, {"NO_CASE"}));
    // IndexExists needs the columns, sort orders and case options all to match. The same column
    // ascending and case-sensitive is not found.
    EXPECT_FALSE(items->cursor.IndexExists({"jmeno"}, {"ASC"}, {"CASE"}));
    items->cursor.SetIndexName("ByJmeno");
    // Descending by name puts "item 2" before "item 1".
    EXPECT_EQ(items->Cislos(), (std::vector<int32_t>{2, 1}));

    std::string made;
    items->cursor.FindOrCreateIndex({"cislo"}, {"ASC"}, {"CASE"}, made);
    // An existing index over cislo ascending fits, so its name is returned.
    EXPECT_EQ(made, "ByCislo") << "an index that fits is used";

    items->cursor.DeleteIndex("ByJmeno");
    // Deleting the current index returns the cursor to natural order. Deleting it again raises
    // 20021.
    EXPECT_EQ(items->cursor.IndexID(), -1) << "the current index went";
    EXPECT_EQ(ErrorOf([&] { items->cursor.DeleteIndex("ByJmeno"); }),
              std::make_pair(std::string("Cannot delete index 'ByJmeno'. Index not found"), 20021));
    TZDBIndexDefs copy;
    items->cursor.GetIndexDefs(copy);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.GetIndexDef(0).Name, "ByCislo");
}

TEST_F(LocalCursor, AKeySearchFindsTheKeyOrTheNextOne) {
    auto items = ItemsWith({10, 30, 20});
    items->cursor.SetIndexName("ByCislo");
    std::vector<uint8_t> key(items->buffer.size());
    items->cursor.InitRecord(key.data(), false);
    items->cursor.SetBuffer(key.data());
    // The key buffer is filled through the cursor and the record buffer restored before
    // SetSearchKey, which is given one key field.
    items->Set(fCislo, 25);
    items->cursor.SetBuffer(items->buffer.data());
    items->cursor.SetSearchKey(key.data(), 1, false);
    // No record has 25, so the exact search fails. The nearest search lands on the next key, 30.
    EXPECT_FALSE(items->cursor.GotoKey(false));
    ASSERT_TRUE(items->cursor.GotoKey(true));
    EXPECT_EQ(items->Int(fCislo), 30);
}

TEST_F(LocalCursor, AFilterTextLimitsTheRecordsTheCursorSees) {
    std::vector<int32_t> all;
    for (int32_t i = 1; i <= 60; ++i)
        all.push_back((i * 37) % 61);
    auto items = ItemsWith(all);
    const auto filtered = [&](const std::string& text, bool caseInsensitive = false,
                              bool partial = false) {
        items->cursor.SetFilter(text, caseInsensitive, partial);
        std::vector<int32_t> seen = items->Cislos();
        // The record count under a filter must match the records navigation shows. Sorting
        // afterwards makes results independent of the visiting order.
        EXPECT_EQ(items->cursor.GetRecordCount(), static_cast<int64_t>(seen.size())) << text;
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    // An index range on cislo (ByCislo) and a per-record test give the same records.
    const std::vector<int32_t> ranged = filtered("cislo >= 20 AND cislo < 25");
    EXPECT_EQ(ranged, (std::vector<int32_t>{20, 21, 22, 23, 24}));
    // Adding 0 to cislo must not change the result compared with the plain comparison.
    EXPECT_EQ(filtered("cislo + 0 >= 20 AND cislo + 0 < 25"), ranged);
    EXPECT_EQ(filtered("cislo = 7 OR jmeno = 'item 9'"), (std::vector<int32_t>{7, 9}));
    // Comparisons are case-sensitive unless the second argument is true.
    EXPECT_EQ(filtered("jmeno = 'ITEM 12'"), std::vector<int32_t>{});
    EXPECT_EQ(filtered("jmeno = 'ITEM 12'", true), std::vector<int32_t>{12});
    // With the partial flag, the trailing '*' matches a prefix: "item 5" and "item 50" to "item
    // 59".
    EXPECT_EQ(filtered("jmeno = 'item 5*'", false, true),
              (std::vector<int32_t>{5, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59}));
    // Every record has a number, so IS NULL matches none.
    EXPECT_EQ(filtered("cislo IS NULL"), std::vector<int32_t>{});
    // Through the equal range of ByCislo, the rest of the filter still decides.
    EXPECT_EQ(filtered("cislo = 20 AND jmeno = 'item 20'"), std::vector<int32_t>{20});
    EXPECT_EQ(filtered("cislo = 20 AND jmeno = 'item 21'"), std::vector<int32_t>{});
    EXPECT_EQ(filtered("cislo = 20"), std::vector<int32_t>{20});
    EXPECT_EQ(filtered("cislo = 20 OR cislo = 21"), (std::vector<int32_t>{20, 21}));
    items->cursor.ClearFilter();
    EXPECT_EQ(items->cursor.GetRecordCount(), 60);
    // An unknown field in a filter raises 30115.
    EXPECT_EQ(ErrorOf([&] { items->cursor.SetFilter("nosuch > 1", false, false); }),
              std::make_pair(std::string("Field 'nosuch' not found"), 30115));
}

TEST_F(LocalCursor, LocateFindsTheFirstRecordWithTheKeyValuesInTheCurrentOrder) {
    auto items = ItemsWith({30, 10, 20});
    // With ids drawn in insert order, 30 gets id 1, 10 gets 2, 20 gets 3 and 15 gets 4.
    items->NewRecord();
    items->Set(fCislo, 15);
    items->SetText(fJmeno, "Jablko zelené");
    items->cursor.Post(true);
    const auto value = [](auto v) {
        TZDBVariant result;
        // Integers are stored as integers and anything else as a string, so "jablko" becomes a
        // string value.
        if constexpr (std::is_same_v<decltype(v), int>)
            result.SetAsInteger(v);
        else
            result.SetAsString(v);
        return result;
    };
    items->cursor.SetIndexName("ByCislo");
    ASSERT_TRUE(items->cursor.Locate("cislo", {value(20)}, {}));
    EXPECT_EQ(items->Int(fCislo), 20);
    // In ByCislo order 10, 15, 20, 30, record 20 is third, and Locate leaves the cursor on it.
    EXPECT_EQ(items->cursor.GetRecNo(), 3);
    ASSERT_EQ(items->cursor.GetRecord(grmNext), grrFound) << "moving on from where it stands";
    EXPECT_EQ(items->Int(fCislo), 30);

    EXPECT_FALSE(items->cursor.Locate("jmeno", {value("jablko")}, {}));
    EXPECT_FALSE(items->cursor.Locate("jmeno", {value("jablko")}, {true, false}));
    // Exact matching and the first option alone both fail to find "Jablko zelené" by "jablko".
    // With both options set it is found.
    ASSERT_TRUE(items->cursor.Locate("jmeno", {value("jablko")}, {true, true}));
    EXPECT_EQ(items->Int(fCislo), 15);
    // Spaces around names and around the ';' separator are accepted. Id 2 is item 10.
    ASSERT_TRUE(items->cursor.Locate(" id ; jmeno ", {value(2), value("item 10")}, {}));
    EXPECT_EQ(items->Int(fCislo), 10);
    // Both values must match one record: id 2 is not named "item 20".
    EXPECT_FALSE(items->cursor.Locate("id;jmeno", {value(2), value("item 20")}, {}));
    // LocateValue takes a field number instead of a name. Id 3 is item 20.
    ASSERT_TRUE(items->cursor.LocateValue(fId, value(3), {}));
    EXPECT_EQ(items->Int(fCislo), 20);

    EXPECT_EQ(ErrorOf([&] { items->cursor.Locate("barva", {value(1)}, {}); }),
              std::make_pair(std::string("Cannot find field barva"), 10323));
    // Two field names with one value raise 10321, with L1 counting the names and L2 the values.
    EXPECT_EQ(ErrorOf([&] { items->cursor.Locate("id;cislo", {value(1)}, {}); }),
              std::make_pair(std::string("Error - different lists length. L1 = 2, L2 = 1"), 10321));
}

TEST_F(LocalCursor, DeletingATableForgetsTheSessionsCounterValues) {
    auto items = ItemsWith({1, 2});
    // The session holds a counter value for the id field's object once records have drawn ids from
    // it.
    const int32_t idObject = items->cursor.TableFieldDefs().GetFieldDef(fId).ObjectID;
    ASSERT_NE(session->FindSequenceValueById(idObject), nullptr);
    // The open cursor is closed before a separate cursor drops the table.
    items->cursor.Close();
    TTestCursor dropper(*session);
    dropper.cursor.DeleteTable();
    EXPECT_EQ(session->FindSequenceValueById(idObject), nullptr);
    EXPECT_FALSE(session->TableExists("kvitems"));
}

TEST_F(LocalCursor, EmptyingKeepsTheTableAndRestartsTheCounter) {
    auto items = ItemsWith({1, 2});
    items->cursor.Close();
    TTestCursor emptier(*session);
    // The cursor is closed before a separate cursor empties the table, then reopened.
    emptier.cursor.EmptyTable();
    items->Open();
    EXPECT_EQ(items->cursor.GetRecordCount(), 0);
    ASSERT_EQ(items->Add(3, "c"), crOK);
    // After emptying, the next id starts again at 1.
    EXPECT_EQ(items->Int(fId), 1);
}

TEST_F(LocalCursor, ProjectionRenamesFieldsAndRefusesBadLists) {
    auto items = ItemsWith({7});
    // Unequal name and alias lists raise 10321, empty lists 10322 and an unknown field 10323.
    EXPECT_EQ(ErrorOf([&] { items->cursor.SetProjection({"cislo"}, {}); }),
              std::make_pair(std::string("Error - different lists length. L1 = 1, L2 = 0"), 10321));
    EXPECT_EQ(
        ErrorOf([&] { items->cursor.SetProjection({}, {}); }),
        std::make_pair(std::string("No fields were specified while setting projection"), 10322));
    EXPECT_EQ(ErrorOf([&] { items->cursor.SetProjection({"nic"}, {"x"}); }),
              std::make_pair(std::string("Cannot find field nic"), 10323));
    items->cursor.SetProjection({"jmeno", "cislo"}, {"a", "a"});
    ASSERT_EQ(items->cursor.FieldDefs().Count(), 2);
    // Duplicate aliases are told apart: the second "a" becomes "a_1".
    EXPECT_EQ(items->cursor.FieldDefs().GetFieldDef(1).Name, "a_1");
    items->cursor.First();
    ASSERT_EQ(items->cursor.GetRecord(grmNext), grrFound);
    // Projection order is jmeno then cislo, so visible field 0 shows jmeno and field 1 shows
    // cislo.
    EXPECT_EQ(items->Int(1), 7) << "visible field 1 shows cislo";
    EXPECT_EQ(items->Text(0), "item 7");
}

TEST_F(LocalCursor, SearchConditionsMakeAnIndexOverTheirFieldsCurrent) {
    auto items = ItemsWith({3, 1, 2});
    // One condition on cislo, ascending and case-sensitive, which ByCislo fits.
    items->cursor.SetSearchConditions({"cislo"}, {"ASC"}, {"CASE"});
    EXPECT_EQ(items->cursor.SearchConditionCount(), 1);
    EXPECT_EQ(items->cursor.IndexName(), "ByCislo") << "the index that fits";
    EXPECT_EQ(items->Cislos(), (std::vector<int32_t>{1, 2, 3}));
}
