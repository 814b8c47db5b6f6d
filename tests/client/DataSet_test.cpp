// The dataset core over an in-memory engine cursor: what the dataset itself decides (buffers,
// bookmarks, field forms, result codes as errors, BLOB streams, filters, connection use).
#include "DataSetFakeCursor.h"
#include "client/ApplicationErrors.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/EngineError.h"
#include "client/Table.h"
#include "platform/component/DatabaseError.h"
#include "platform/db/BlobField.h"
#include "platform/db/Field.h"

#include <gtest/gtest.h>

namespace {

// The five seeded rows give id i, cislo 100·i and jmeno "věc i" for i = 1..5; obrazek and kdy are
// left out, so they stay NULL.
class DataSetTest : public ::testing::Test, protected TFakeTablesEngine {
protected:
    DataSetTest() {
        TFakeTable& items = tables["items"];
        items.AddField("id", aftAutoInc);
        items.AddField("cislo", aftInteger);
        items.AddField("jmeno", aftString, 20);
        items.AddField("obrazek", aftGraphic);
        items.AddField("kdy", aftDateTime);
        for (int i = 1; i <= 5; ++i)
            items.AddRow({TZDBVariant::FromInteger(i), TZDBVariant::FromInteger(100 * i),
                          TZDBVariant::FromString("věc " + std::to_string(i))});
        database->SetKeepConnection(false);
    }
    // Tests change these rows directly under the open dataset, to stand for another session
    // writing the same table.
    TFakeTable& Items() { return tables["items"]; }
    std::string BlobOf(const std::string& field) { return table->FieldByName(field)->AsString(); }
    // The write stream is refused unless the dataset is in edit or insert mode; the assertion
    // checks that every byte was taken.
    void WriteBlob(const std::string& field, const std::string& bytes) {
        std::unique_ptr<TStream> stream =
            table->CreateBlobStream(table->FieldByName(field), bmWrite);
        ASSERT_EQ(stream->Write(bytes.data(), static_cast<int32_t>(bytes.size())),
                  static_cast<int32_t>(bytes.size()));
    }
};

} // namespace

// AfterScroll fires once for the open and once for each Next: 1 + 2 = 3.
TEST_F(DataSetTest, OpenReadsTheFieldsAndNavigatesWithOneScrollEventPerMove) {
    int scrolls = 0;
    table->AfterScroll = [&](TDataSet&) { ++scrolls; };
    table->Open();
    EXPECT_EQ(scrolls, 1);
    ASSERT_EQ(table->FieldCount(), 5);
    EXPECT_EQ(table->Fields(0)->DataType(), ftAutoInc);
    EXPECT_EQ(table->Fields(2)->DataType(), ftString);
    EXPECT_EQ(table->Fields(2)->Size(), 20);
    EXPECT_EQ(table->Fields(3)->DataType(), ftGraphic);
    EXPECT_EQ(table->RecordCount(), 5);
    EXPECT_EQ(table->FieldByName("jmeno")->AsString(), "věc 1");
    EXPECT_EQ(table->RecNo(), 1);
    table->Next();
    table->Next();
    EXPECT_EQ(scrolls, 3);
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 300);
    EXPECT_EQ(table->RecNo(), 3);
    table->Last();
    EXPECT_EQ(table->FieldByName("id")->AsInteger(), 5);
    // Next on the last record sets Eof instead of moving.
    table->Next();
    EXPECT_TRUE(table->Eof());
    // RecNo counts from 1: record 2 has cislo 200.
    table->SetRecNo(2);
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 200);
    EXPECT_TRUE(table->FieldByName("kdy")->IsNull());
}

// With no rows, the open fires no scroll, RecNo is -1 and fields read as NULL.
TEST_F(DataSetTest, AnEmptyOpenFiresNoScrollAndShowsNoRecord) {
    Items().Rows.clear();
    int scrolls = 0;
    table->AfterScroll = [&](TDataSet&) { ++scrolls; };
    table->Open();
    EXPECT_EQ(scrolls, 0);
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_TRUE(table->FieldByName("jmeno")->IsNull());
    EXPECT_EQ(table->RecNo(), -1);
}

TEST_F(DataSetTest, InsertedRecordHasNoRecNoUntilPostedAndKeepsEveryFieldForm) {
    table->Open();
    table->Append();
    // An appended record has no position until it is posted.
    EXPECT_EQ(table->RecNo(), -1);
    table->FieldByName("cislo")->SetAsInteger(600);
    table->FieldByName("jmeno")->SetAsString("nůž");
    TDateTime when = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 12, 16, when));
    // 0.75 of a day is 18 h, which the store keeps as 18 × 3600 × 1000 = 64,800,000 ms in the
    // timestamp's Milliseconds.
    when += 0.75; // 18:00
    table->FieldByName("kdy")->SetAsDateTime(when);
    table->Post();
    EXPECT_EQ(table->State(), dsBrowse);
    // The posted record becomes the sixth, and the dataset returns to browse.
    EXPECT_EQ(table->RecNo(), 6);
    EXPECT_EQ(table->FieldByName("jmeno")->AsString(), "nůž");
    EXPECT_DOUBLE_EQ(table->FieldByName("kdy")->AsDateTime(), when);
    ASSERT_EQ(Items().Rows.size(), 6u);
    // Value(row, field) indexes from 0: row 5 is the new record and field 4 is kdy.
    TZDBTimeStamp stored = Items().Value(5, 4).AsTimeStamp();
    EXPECT_EQ(stored.Milliseconds, 18 * 3600 * 1000);
    EXPECT_EQ(Items().Value(5, 2).AsString(), "nůž");
}

TEST_F(DataSetTest, AnEditThatChangesNothingStillPostsThroughTheConflictCheck) {
    table->Open();
    table->Edit();
    table->Post();
    // The fake table counts one edit and one post even though no field changed.
    EXPECT_EQ(Items().Edits, 1);
    EXPECT_EQ(Items().Posts, 1);

    // Another session changes the record after Edit: the post fails with -4 and the dataset
    // stays in edit mode for the caller to retry or cancel.
    table->Edit();
    table->FieldByName("jmeno")->SetAsString("nový");
    EXPECT_EQ(table->FieldByName("jmeno")->OldValue().AsString(), "věc 1");
    // Field 1 is cislo; the raw record of row 0 gets 999 behind the dataset's back.
    WriteFieldValue(Items().Fields.GetFieldDef(1), 1, TZDBVariant::FromInteger(999),
                    Items().Rows[0].Record.data());
    EXPECT_EQ(MessageOf<EZDBEngineError>([&] { table->Post(); }),
              "Zedra Engine Error # -4 Error updating record - record was modified by other "
              "process");
    EXPECT_EQ(table->State(), dsEdit);
    table->Cancel();
    // Cancel rereads the record, so the other session's 999 shows.
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 999);
}

TEST_F(DataSetTest, CursorRefusalsBecomeEngineErrorsAndLeaveTheState) {
    table->Open();
    // The fake cursor refuses the edit; the refusal surfaces as code -12 and the dataset stays in
    // browse.
    Items().EditResult = crRecordLocked;
    try {
        table->Edit();
        FAIL() << "no error";
    } catch (const EZDBEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), -12);
        EXPECT_EQ(error.Message(), "Zedra Engine Error # -12 Record is locked");
    }
    EXPECT_EQ(table->State(), dsBrowse);
    Items().EditResult = crOK;

    // A record changed by another session since it was read is not deleted.
    WriteFieldValue(Items().Fields.GetFieldDef(1), 1, TZDBVariant::FromInteger(1),
                    Items().Rows[0].Record.data());
    EXPECT_EQ(MessageOf<EZDBEngineError>([&] { table->Delete(); }),
              "Zedra Engine Error # -5 Error deleting record - record was modified by other "
              "process");
    EXPECT_EQ(Items().Rows.size(), 5u);
    // Refresh rereads the record, so the following delete's check passes; afterwards the current
    // record is id 2.
    table->Refresh();
    table->Delete();
    EXPECT_EQ(Items().Rows.size(), 4u);
    EXPECT_EQ(table->FieldByName("id")->AsInteger(), 2);
}

TEST_F(DataSetTest, AddRecordStoresTheValuesAtOnceOrLeavesTheInsertOpen) {
    table->Open();
    int afterPosts = 0;
    table->AfterPost = [&](TDataSet&) { ++afterPosts; };
    // The null first value leaves the autoinc id to the store; values past the list's end stay
    // empty, and the record is posted at once, firing AfterPost exactly once.
    table->AppendRecord({TVariant(), TVariant(int32_t{600}), TVariant("nová věc")});
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(afterPosts, 1);
    ASSERT_EQ(Items().Rows.size(), 6u);
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 600);
    EXPECT_EQ(table->FieldByName("jmeno")->AsString(), "nová věc");
    EXPECT_TRUE(table->FieldByName("kdy")->IsNull()) << "fields past the values stay empty";

    // The forced insert failure leaves the dataset in insert with its values, and AfterPost does
    // not fire.
    Items().InsertResult = crInsertError;
    EXPECT_EQ(MessageOf<EZDBEngineError>([&] {
                  table->InsertRecord({TVariant(), TVariant(7)});
              }),
              "Zedra Engine Error # -1 Error adding record");
    EXPECT_EQ(table->State(), dsInsert) << "the caller may post again or cancel";
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 7);
    table->Cancel();
    EXPECT_EQ(Items().Rows.size(), 6u);
    EXPECT_EQ(afterPosts, 1);
}

TEST_F(DataSetTest, AddRecordRequestsAreRefusedOutsideAnOpenInsert) {
    // The request as the framework hands it over, on a table of the fixture's connection.
    struct TAddingTable : TZDBTable {
        using TZDBTable::TZDBTable;
        // InternalAddRecord is protected, so a subclass exposes it as the framework would call it.
        void Add() { InternalAddRecord(ActiveBuffer(), true); }
    };
    auto* adding = new TAddingTable(&owner);
    adding->SetDatabaseName("kvitems");
    adding->SetTableName("items");
    // The checks report in this order: not opened, then not in insert or edit, then read only.
    EXPECT_EQ(MessageOf<EZDBException>([&] { adding->Add(); }),
              "Dataset is not opened - Native error: 10075");
    adding->Open();
    EXPECT_EQ(MessageOf<EZDBException>([&] { adding->Add(); }),
              "Dataset is not in insert or edit mode - Native error: 10076");
    adding->Append();
    // Read-only is switched on during an open append, so only the read-only check fails.
    adding->SetReadOnly(true);
    EXPECT_EQ(MessageOf<EZDBException>([&] { adding->Add(); }),
              "Dataset is in read only mode - Native error: 10077");
    adding->SetReadOnly(false);
    // With every check passing, the add stores a sixth row.
    adding->Add();
    EXPECT_EQ(Items().Rows.size(), 6u);
}

TEST_F(DataSetTest, ReadOnlyDatasetRefusesChanges) {
    table->SetReadOnly(true);
    table->Open();
    EXPECT_FALSE(table->CanModify());
    // Edit is refused at the framework level, while a BLOB write stream is refused by the dataset
    // with its own native error.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { table->Edit(); }),
              "DBTable: Cannot modify a read-only dataset");
    EXPECT_EQ(MessageOf<EZDBException>(
                  [&] { table->CreateBlobStream(table->FieldByName("obrazek"), bmWrite); }),
              "Dataset is in read only mode - Native error: 10107");
}

TEST_F(DataSetTest, BlobStreamsFollowTheDatasetState) {
    table->Open();
    TField* picture = table->FieldByName("obrazek");
    // In browse, write and read-write streams are refused; only a read stream can be created.
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->CreateBlobStream(picture, bmWrite); }),
              "Dataset not in edit or insert mode - Native error: 10111");
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->CreateBlobStream(picture, bmReadWrite); }),
              "Dataset not in edit or insert mode - Native error: 10111");
    // A NULL picture reads as nothing.
    std::unique_ptr<TStream> empty = table->CreateBlobStream(picture, bmRead);
    char byte;
    EXPECT_EQ(empty->Read(&byte, 1), 0);
    EXPECT_EQ(empty->GetSize(), 0);
    empty.reset();

    // The byte values vary along the string, so any shifted or cut copy compares unequal; the
    // length is above 65535.
    std::string bytes(70000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    table->Append();
    int changes = 0;
    picture->OnChange = [&](TField&) { ++changes; };
    WriteBlob("obrazek", bytes);
    // The whole stream write fires OnChange once and marks the field modified and non-NULL.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(static_cast<TBlobField*>(picture)->Modified());
    EXPECT_FALSE(picture->IsNull());
    table->Post();
    // Post clears Modified; the stored bytes, at field index 3, equal what was written.
    EXPECT_FALSE(static_cast<TBlobField*>(picture)->Modified());
    EXPECT_EQ(BlobOf("obrazek"), bytes);
    EXPECT_EQ(Items().Rows.back().Blobs[3], bytes);
}

TEST_F(DataSetTest, BlobStreamWithoutItsRecordRefusesWritesInsteadOfDroppingThem) {
    table->Open();
    table->Edit();
    // The current record is erased while the dataset edits it, so the stream has no record behind
    // it.
    Items().Rows.erase(Items().Rows.begin());
    TField* picture = table->FieldByName("obrazek");
    std::unique_ptr<TStream> stream = table->CreateBlobStream(picture, bmWrite);
    EXPECT_EQ(stream->GetSize(), 0);
    // The write raises an error instead of being lost.
    EXPECT_EQ(MessageOf<EZDBException>([&] { stream->Write("x", 1); }),
              "Cannot write to BLOB field 'obrazek'. The record is not available - Native "
              "error: 20310");
    stream.reset();
    // The framework's whole-value write reports it too.
    EXPECT_EQ(MessageOf<EZDBException>([&] { picture->SetAsString("picture"); }),
              "Cannot write to BLOB field 'obrazek'. The record is not available - Native "
              "error: 20310");
    table->Cancel();
}

TEST_F(DataSetTest, FilterHandlerDecidesAndItsErrorsDoNotStopNavigation) {
    std::vector<std::string> handled;
    // Errors raised inside the filter go to this handler instead of propagating; the previous
    // handler is put back at the end, because the setting is shared by the whole process.
    TApplicationExceptionHandler previous = SetApplicationExceptionHandler(
        [&](const std::exception& error) { handled.push_back(error.what()); });
    table->SetOnFilterRecord([](TDataSet& dataSet, bool& accept) {
        const int32_t cislo = dataSet.FieldByName("cislo")->AsInteger();
        // Record 300 throws, is reported and is left out; 200 is rejected, so 100, 400 and 500
        // remain.
        if (cislo == 300) throw std::runtime_error("filter failed");
        accept = cislo != 200;
    });
    table->SetFiltered(true);
    table->Open();
    std::vector<int32_t> seen;
    for (; !table->Eof(); table->Next())
        seen.push_back(table->FieldByName("cislo")->AsInteger());
    EXPECT_EQ(seen, (std::vector<int32_t>{100, 400, 500}));
    EXPECT_EQ(table->RecordCount(), 3);
    EXPECT_FALSE(handled.empty());
    EXPECT_EQ(handled.front(), "filter failed");

    // Switching the filter off counts all five records again and goes back to the first, cislo
    // 100.
    table->SetFiltered(false);
    EXPECT_EQ(table->RecordCount(), 5);
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 100);
    SetApplicationExceptionHandler(previous);
}

TEST_F(DataSetTest, BookmarksCompareByOrderAndGoStaleWithTheirRecord) {
    table->Open();
    table->Next();
    TBookmark second = table->GetBookmark();
    // A bookmark is 7 bytes.
    ASSERT_EQ(second.size(), 7u);
    table->Next();
    TBookmark third = table->GetBookmark();
    EXPECT_EQ(table->CompareBookmarks(second, third), -1);
    EXPECT_EQ(table->CompareBookmarks(third, second), 1);
    EXPECT_EQ(table->CompareBookmarks(second, second), 0);
    // An empty bookmark compares after every real one.
    EXPECT_EQ(table->CompareBookmarks({}, second), 1);
    EXPECT_EQ(table->CompareBookmarks(second, {}), -1);
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 300);
    table->GotoBookmark(second);
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 200);
    EXPECT_TRUE(table->BookmarkValid(third));
    // Row 2 holds the third record (cislo 300), so its bookmark goes stale, while the current
    // record, 200, stays put.
    Items().Rows.erase(Items().Rows.begin() + 2);
    EXPECT_FALSE(table->BookmarkValid(third));
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 200);
}

TEST_F(DataSetTest, PropertiesAndTheirRules) {
    // The name "memory" selects the in-memory store; SetInMemory(true) writes the name back as
    // "MEMORY".
    table->SetDatabaseName("memory");
    EXPECT_TRUE(table->InMemory());
    table->SetDatabaseName("kvitems");
    EXPECT_FALSE(table->InMemory());
    table->SetInMemory(true);
    EXPECT_EQ(table->DatabaseName(), "MEMORY");
    table->SetDatabaseName("kvitems");
    EXPECT_EQ(table->CurrentVersion(), "5.11 ");

    table->Open();
    // The database and table names cannot change while the dataset is open.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { table->SetDatabaseName("x"); }),
              "DBTable: Cannot perform this operation on an open dataset");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { table->SetTableName("x"); }),
              "DBTable: Cannot perform this operation on an open dataset");
    table->Close();

    // A table name of only spaces counts as missing, and the failed open leaves the dataset
    // inactive.
    table->SetTableName("   ");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { table->Open(); }),
              "DBTable: Missing TableName property");
    EXPECT_FALSE(table->Active());
    table->SetDatabaseName("");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { table->Open(); }),
              "DBTable: DatabaseName property is blank");
}

TEST_F(DataSetTest, TheConnectionFollowsTheDatasetWhenNotKept) {
    // The connection is opened explicitly, yet with keep-connection off it closes when its only
    // dataset does.
    database->Open();
    table->Open();
    EXPECT_EQ(table->Database(), database);
    EXPECT_EQ(database->DataSetCount(), 1);
    table->Close();
    EXPECT_FALSE(database->Connected());
    EXPECT_EQ(table->Database(), nullptr);
    table->Open();
    EXPECT_TRUE(database->Connected());
    // Closing the connection closes the dataset.
    database->Close();
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(table->Database(), nullptr);
}
