// Append, insert, edit, post, cancel and delete: states, events, positions, old values and the
// framework's messages.
#include "DataSetFixture.h"
#include "platform/db/NumericFields.h"

using Log = std::vector<std::string>;

namespace {

// Collects n from every record in order, then returns to the starting bookmark. Controls are
// disabled around the walk so links hear none of its steps.
std::vector<int> AllN(TMemoryDataSet& ds) {
    std::vector<int> all;
    TBookmark mark = ds.GetBookmark();
    ds.DisableControls();
    for (ds.First(); !ds.Eof(); ds.Next())
        all.push_back(ds.FieldByName("n")->AsInteger());
    ds.GotoBookmark(mark);
    ds.EnableControls();
    return all;
}

} // namespace

TEST_F(NumberedDataSetTest, AppendPostsAtTheEnd) {
    AddNumberedRows(ds, 3);
    ds.Open();
    log.Take();
    ds.Append();
    // Append fires the insert and scroll events interleaved, each Before pair ahead of each After
    // pair.
    EXPECT_EQ(log.Take(), (Log{"BeforeInsert", "BeforeScroll", "AfterInsert", "AfterScroll"}));
    EXPECT_EQ(ds.State(), dsInsert);
    // While being inserted, the record has no record number and no bookmark, and it is not
    // modified until a field is written.
    EXPECT_EQ(ds.RecNo(), -1);
    EXPECT_TRUE(ds.FieldByName("n")->IsNull());
    EXPECT_TRUE(ds.GetBookmark().empty()); // not stored yet
    EXPECT_FALSE(ds.Modified());
    ds.FieldByName("n")->SetAsInteger(40);
    EXPECT_TRUE(ds.Modified());
    ds.Post();
    EXPECT_EQ(log.Take(), (Log{"BeforePost", "AfterPost"}));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(N(), 40);
    // The appended record lands at the end and becomes record 4 of 4.
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(AllN(ds), (std::vector<int>{1, 2, 3, 40}));
}

TEST_F(NumberedDataSetTest, AppendToAnEmptyDataset) {
    ds.Open();
    ds.Append();
    ds.FieldByName("n")->SetAsInteger(7);
    ds.FieldByName("name")->SetAsString("seven");
    ds.Post();
    EXPECT_FALSE(ds.IsEmpty());
    EXPECT_EQ(N(), 7);
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "seven");
    EXPECT_EQ(ds.RecNo(), 1);
    // An Edit of an empty dataset inserts instead.
    TMemoryDataSet empty(NumberedSchema());
    empty.Open();
    empty.Edit();
    EXPECT_EQ(empty.State(), dsInsert);
}

TEST_F(NumberedDataSetTest, InsertTakesThePlaceOfTheCurrentRecord) {
    AddNumberedRows(ds, 3);
    ds.Open();
    ds.Next();
    // Insert puts the new record before the current one, which moves down one place.
    ds.Insert();
    EXPECT_EQ(ds.State(), dsInsert);
    ds.FieldByName("n")->SetAsInteger(15);
    ds.Post();
    EXPECT_EQ(N(), 15);
    EXPECT_EQ(ds.RecNo(), 2);
    ds.Next();
    EXPECT_EQ(N(), 2);
    EXPECT_EQ(AllN(ds), (std::vector<int>{1, 15, 2, 3}));
}

TEST_F(NumberedDataSetTest, InsertInAFullRingAtItsLastRow) {
    AddNumberedRows(ds, 5);
    TDataSource source;
    source.SetDataSet(&ds);
    TDataLink grid;
    // A link with three buffers makes the dataset keep a window of three records.
    grid.SetBufferCount(3);
    grid.SetDataSource(&source);
    ds.Open();
    ds.MoveBy(2); // ring 1..3, current 3 at its last row
    ds.Insert();
    ds.FieldByName("n")->SetAsInteger(25);
    ds.Post();
    // Even at the window's last row, 25 goes before 3, and 3 follows it.
    EXPECT_EQ(AllN(ds), (std::vector<int>{1, 2, 25, 3, 4, 5}));
    EXPECT_EQ(N(), 25);
    ds.Next();
    EXPECT_EQ(N(), 3);
}

TEST_F(NumberedDataSetTest, CancelledInsertReturnsToTheRecordBefore) {
    AddNumberedRows(ds, 3);
    ds.Open();
    ds.Next();
    ds.Insert();
    ds.FieldByName("n")->SetAsInteger(99);
    log.Take();
    ds.Cancel();
    // Cancelling an insert scrolls back to the record that was current before Insert.
    EXPECT_EQ(log.Take(), (Log{"BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(N(), 2);
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Append();
    ds.Cancel();
    // A cancelled Append returns to the last record, not to record 2, which was current before it.
    EXPECT_EQ(N(), 3);
    // posts counts the writes that reached the store. No cancelled insert got there.
    EXPECT_EQ(ds.posts, 0);
}

TEST_F(NumberedDataSetTest, EditKeepsTheOldValueUntilPosted) {
    AddNumberedRows(ds, 3);
    ds.Open();
    ds.Next();
    log.Take();
    ds.Edit();
    EXPECT_EQ(log.Take(), (Log{"BeforeEdit", "AfterEdit"}));
    EXPECT_EQ(ds.State(), dsEdit);
    TField* n = ds.FieldByName("n");
    n->SetAsInteger(20);
    EXPECT_EQ(n->AsInteger(), 20);
    // OldValue keeps the stored value while the field holds the new one.
    EXPECT_EQ(n->OldValue(), TVariant(int32_t{2}));
    EXPECT_TRUE(ds.Modified()); // reading the old value changes nothing
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Post();
    EXPECT_EQ(N(), 20);
    EXPECT_EQ(ds.RecNo(), 2);
    // After Post the stored value is the new one, so OldValue matches it.
    EXPECT_EQ(n->OldValue(), TVariant(int32_t{20}));

    ds.Edit();
    n->SetAsInteger(21);
    ds.Cancel();
    // Cancel restores the stored 20 and discards the 21.
    EXPECT_EQ(N(), 20);
    EXPECT_EQ(AllN(ds), (std::vector<int>{1, 20, 3}));
    ds.Append();
    EXPECT_TRUE(n->OldValue().IsNull()); // a new record has no old value
}

TEST_F(NumberedDataSetTest, PostOfAnUnchangedEditStillGoesToTheStore) {
    AddNumberedRows(ds, 2);
    ds.Open();
    ds.Edit();
    ds.Post();
    // An edit posted without changes still counts as a write to the store.
    EXPECT_EQ(ds.posts, 1);
    // Moving away from an unchanged edit cancels it; from a changed one posts it.
    ds.Edit();
    ds.Next();
    EXPECT_EQ(ds.posts, 1);
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.Edit();
    ds.FieldByName("n")->SetAsInteger(22);
    ds.Prior();
    // Prior posted the changed edit, which is the second write.
    EXPECT_EQ(ds.posts, 2);
    EXPECT_EQ(AllN(ds), (std::vector<int>{1, 22}));
}

TEST_F(NumberedDataSetTest, RefusedPostKeepsTheEditForARetryOrCancel) {
    AddNumberedRows(ds, 2);
    ds.Open();
    ds.Edit();
    ds.FieldByName("n")->SetAsInteger(5);
    ds.failPost = true;
    log.Take();
    // failPost makes the store refuse the record. Only BeforePost ran, and the edit keeps its
    // value so that Post can be retried.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.Post(); }), "Query: the store refused the record");
    EXPECT_EQ(log.Take(), (Log{"BeforePost"}));
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(N(), 5);
    ds.failPost = false;
    ds.Post();
    EXPECT_EQ(N(), 5);
    EXPECT_EQ(ds.State(), dsBrowse);
}

TEST(DataSetRequiredFields, PostNamesTheFieldThatMustHaveAValue) {
    // The true argument makes "name" a required field.
    TMemoryDataSet ds(NumberedSchema(true));
    ds.SetName("Items");
    ds.Open();
    ds.Append();
    ds.FieldByName("n")->SetAsInteger(1);
    ds.FieldByName("name")->SetDisplayLabel("Jméno");
    // The message uses the display label rather than the field name. The record stays in insert
    // mode and nothing reaches the store.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.Post(); }), "Field 'Jméno' must have a value");
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ds.posts, 0);
    ds.FieldByName("name")->SetAsString("");
    ds.Post(); // the empty text is a value
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_TRUE(ds.FieldByName("name")->Required());
}

TEST_F(NumberedDataSetTest, DeleteMovesToTheNextRecordOrTheLastOne) {
    AddNumberedRows(ds, 3);
    ds.Open();
    ds.Next();
    log.Take();
    ds.Delete();
    EXPECT_EQ(log.Take(), (Log{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
    // After record 2 is deleted, the record that followed it, 3, becomes current.
    EXPECT_EQ(N(), 3);
    ds.Delete(); // the last one: the record before takes its place
    EXPECT_EQ(N(), 1);
    EXPECT_EQ(ds.RecordCount(), 1);
    ds.Delete();
    EXPECT_TRUE(ds.IsEmpty());
    // Both Eof and Bof are true on an empty dataset, and a further Delete raises.
    EXPECT_TRUE(ds.Eof() && ds.Bof());
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.Delete(); }),
              "Query: Cannot perform this operation on an empty dataset");
}

TEST_F(NumberedDataSetTest, DeleteWhileEditingDeletesTheStoredRecord) {
    AddNumberedRows(ds, 2);
    ds.Open();
    ds.Edit();
    ds.FieldByName("n")->SetAsInteger(100);
    ds.Delete();
    // Delete first cancels the pending edit, with no post, then removes the stored record 1, which
    // leaves only 2.
    EXPECT_EQ(ds.posts, 0);
    EXPECT_EQ(ds.cancels, 1);
    EXPECT_EQ(AllN(ds), (std::vector<int>{2}));
    ds.Append();
    ds.Delete(); // a record being inserted is only cancelled
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(NumberedDataSetTest, CloseWhileEditingCancels) {
    AddNumberedRows(ds, 1);
    ds.Open();
    ds.Edit();
    ds.FieldByName("n")->SetAsInteger(9);
    log.Take();
    ds.Close();
    // Close cancels the edit before closing, so the write of 9 is lost, as the reopen shows.
    EXPECT_EQ(log.Take(), (Log{"BeforeCancel", "AfterCancel", "BeforeClose", "AfterClose"}));
    ds.Open();
    EXPECT_EQ(N(), 1);
}

TEST_F(NumberedDataSetTest, FrameworkMessages) {
    AddNumberedRows(ds, 2);
    // A field with no dataset, used to try adding a field to an open dataset.
    TIntegerField extra(nullptr);
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    std::vector<Case> closed = {
        {"Edit", [&] { ds.Edit(); }, "Query: Cannot perform this operation on a closed dataset"},
        {"Append", [&] { ds.Append(); },
         "Query: Cannot perform this operation on a closed dataset"},
        {"Delete", [&] { ds.Delete(); },
         "Query: Cannot perform this operation on a closed dataset"},
    };
    // A closed dataset refuses Edit, Append and Delete with the same message.
    for (const Case& c : closed)
        EXPECT_EQ(MessageOf<EDatabaseError>(c.call), c.message) << c.what;

    ds.Open();
    // Once the dataset is open, writes and Post need edit or insert mode, names and indexes must
    // exist, and fields cannot be added or resized. Only the conversion error lacks the "Query: "
    // prefix.
    std::vector<Case> open = {
        {"field write in browse", [&] { ds.FieldByName("n")->SetAsInteger(1); },
         "Query: Dataset not in edit or insert mode"},
        {"Post in browse", [&] { ds.Post(); }, "Query: Dataset not in edit or insert mode"},
        {"unknown field", [&] { ds.FieldByName("cena"); }, "Query: Field 'cena' not found"},
        {"field index", [&] { ds.Fields(2); }, "Query: Field index out of range"},
        {"field added while open", [&] { extra.SetDataSet(&ds); },
         "Query: Cannot perform this operation on an open dataset"},
        {"field resized while open", [&] { ds.FieldByName("name")->SetSize(3); },
         "Query: Cannot perform this operation on an open dataset"},
        {"a conversion the field lacks", [&] { ds.FieldByName("n")->AsBoolean(); },
         "Cannot access field 'n' as type Boolean"},
    };
    for (const Case& c : open)
        EXPECT_EQ(MessageOf<EDatabaseError>(c.call), c.message) << c.what;

    // readOnly makes Edit and Append raise, leaving the state and the current record unchanged.
    ds.readOnly = true;
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.Edit(); }),
              "Query: Cannot modify a read-only dataset");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.Append(); }),
              "Query: Cannot modify a read-only dataset");
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(N(), 1);
}

TEST(DataSetDestruction, DropsAPendingEditWithoutFiringEvents) {
    int events = 0;
    auto* ds = new TMemoryDataSet(NumberedSchema());
    AddNumberedRows(*ds, 1);
    ds->Open();
    ds->Edit();
    ds->FieldByName("n")->SetAsInteger(5);
    // The handlers are set only after the edit has begun, so any event fired during the delete
    // would be counted.
    ds->BeforeCancel = ds->AfterCancel = ds->BeforeClose = ds->AfterClose =
        ds->AfterScroll = [&](TDataSet&) { ++events; };
    delete ds; // the handlers' owner may be half gone by now
    // Destruction drops the edit and closes without running any of the five handlers.
    EXPECT_EQ(events, 0);
}
