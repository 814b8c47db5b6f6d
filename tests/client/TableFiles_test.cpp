// The table component on real database files through this process's own engine: an item-like
// table with a picture field, pictures of every format through BLOB streams, index order,
// ranges, master-detail and the table-level operations.
#include "FakeEngine.h"
#include "MemoFilterCases.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/EngineError.h"
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "platform/db/BlobField.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/IndexDefs.h"
#include "platform/db/MemoryDataSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Picture-like bytes: the format's signature, then a deterministic mix that does not compress.
std::string PictureBytes(const std::string& signature, size_t size, uint32_t seed) {
    std::string bytes = signature;
    // Each seed gives its own fixed byte sequence, so a test can rebuild the exact bytes it
    // expects to read back and compare them whole.
    uint32_t x = seed * 2654435761u + 1;
    // The loop only appends while the string is shorter than size, one low byte of the shifted
    // state per pass.
    while (bytes.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes.push_back(static_cast<char>(x & 0xFF));
    }
    // Trims the signature itself when it is longer than size; otherwise the length is already
    // exact.
    bytes.resize(size);
    return bytes;
}

// A picture as the item table stores it: Type goes into the typ field and Bytes into the obrazek
// BLOB.
struct TPicture {
    std::string Type;
    std::string Bytes;
};

class TableFiles : public ::testing::Test {
protected:
    // The throwaway creator makes the file first; only then does the kept connection open it under
    // the database name kvitems, which every table made by NewTable refers to.
    TableFiles() {
        TZDBDatabase creator(nullptr);
        creator.SetDatabaseName("creator");
        creator.SetDatabaseFileName(file);
        creator.CreateDatabase();
        database = new TZDBDatabase(&owner);
        database->SetName("Database");
        database->SetDatabaseName("kvitems");
        database->SetDatabaseFileName(file);
        database->Open();
    }

    // Only configures the component: it neither creates nor opens the table, and the tests never
    // delete these tables themselves.
    TZDBTable* NewTable(const std::string& tableName) {
        auto* table = new TZDBTable(&owner);
        table->SetName("DBTable");
        table->SetDatabaseName("kvitems");
        table->SetTableName(tableName);
        return table;
    }

    // An item-like table: autoincrement id, number, texts and a compressed picture.
    TZDBTable* CreateItems(const std::string& tableName = "kvitems") {
        TZDBTable* table = NewTable(tableName);
        TZDBAdvFieldDefs& fields = table->AdvFieldDefs();
        fields.Add("id").EngineType = aftAutoInc;
        fields.Add("cislo").EngineType = aftInteger;
        TZDBAdvFieldDef& jmeno = fields.Add("jmeno");
        jmeno.EngineType = aftString;
        jmeno.Size = 60;
        TZDBAdvFieldDef& grafika = fields.Add("grafika");
        grafika.EngineType = aftString;
        grafika.Size = 10;
        TZDBAdvFieldDef& typ = fields.Add("typ");
        typ.EngineType = aftString;
        typ.Size = 5;
        TZDBAdvFieldDef& obrazek = fields.Add("obrazek");
        obrazek.EngineType = aftGraphic;
        // Table_test shows a level outside 1..9 is refused at creation, so 6 sits inside the
        // allowed range.
        obrazek.BlobCompressionAlgorithm = 1;
        obrazek.BlobCompressionLevel = 6;
        // With 65536-byte blocks, the 150000-byte PNG below needs three blocks (two hold only
        // 131072 bytes), and the 70000-byte GIF needs two.
        obrazek.BlobBlockSize = 65536;
        // The primary index on id is not made current by this; a table opened without an index
        // name reads in insertion order, as the index tests show.
        table->AdvIndexDefs().Add("idxId", "id", ixPrimary);
        table->AdvIndexDefs().Add("idxCislo", "cislo", 0);
        table->CreateTable();
        return table;
    }

    // Appends an item as the catalogue does: the picture through a write stream, then the fields.
    void AppendItem(TZDBTable& table, int32_t cislo, const std::string& jmeno,
                    const TPicture* picture = nullptr, const std::string& grafika = "Art") {
        // The BLOB write stream is refused in browse state (see the first test), so the record
        // must be in an editing state before the stream is made.
        table.Append();
        table.Edit();
        if (picture) {
            // The stream lives only inside this if block, so it is destroyed, finishing the write,
            // before the other fields are set and Post runs.
            std::unique_ptr<TStream> stream =
                table.CreateBlobStream(table.FieldByName("obrazek"), bmWrite);
            size_t done = 0;
            while (done < picture->Bytes.size()) {
                // Writes in chunks of at most 4096 bytes: 23456 bytes go as five full chunks
                // (20480) and one of 2976.
                const auto chunk =
                    static_cast<int32_t>(std::min<size_t>(4096, picture->Bytes.size() - done));
                // ASSERT_EQ in a void helper returns at once on a short write, leaving the record
                // unposted.
                ASSERT_EQ(stream->Write(picture->Bytes.data() + done, chunk), chunk);
                done += static_cast<size_t>(chunk);
            }
        }
        table.FieldByName("cislo")->SetAsInteger(cislo);
        table.FieldByName("jmeno")->SetAsString(jmeno);
        table.FieldByName("grafika")->SetAsString(grafika);
        // Rows without a picture leave typ unset as well as obrazek.
        if (picture) table.FieldByName("typ")->SetAsString(picture->Type);
        table.Post();
    }

    std::string ReadPicture(TZDBTable& table) {
        std::unique_ptr<TStream> stream =
            table.CreateBlobStream(table.FieldByName("obrazek"), bmRead);
        std::string bytes;
        // 3000 does not divide 4096 or the BLOB block size, so reads cross both boundaries; a
        // 9000-byte picture comes back as three full reads, then a read of 0 ends the loop.
        char block[3000];
        for (int32_t got; (got = stream->Read(block, sizeof block)) > 0;)
            bytes.append(block, static_cast<size_t>(got));
        return bytes;
    }

    std::vector<int32_t> Column(TZDBTable& table, const std::string& field) {
        std::vector<int32_t> values;
        // Walks the current order, range and filter from First to Eof, so it leaves the table at
        // Eof.
        for (table.First(); !table.Eof(); table.Next())
            values.push_back(table.FieldByName(field)->AsInteger());
        return values;
    }

    // Members are built in declaration order and destroyed in reverse, so owner and its components
    // go before engine, and folder exists before file's initializer calls it.
    TZDBEngine engine;
    TTestFolder folder;
    std::string file = folder.File("orlivo.zdb");
    TComponent owner;
    TZDBDatabase* database = nullptr;
};

} // namespace

TEST_F(TableFiles, PicturesOfEveryFormatComeBackByteForByte) {
    const std::vector<TPicture> pictures = {
        {".bmp", PictureBytes("BM", 44 * 44 * 3 + 54, 1)},
        {".jpg", PictureBytes("\xFF\xD8\xFF\xE0", 23456, 2)},
        {".gif", PictureBytes("GIF89a", 1200, 3)},
        {".png", PictureBytes("\x89PNG\r\n\x1A\n", 150000, 4)}, // beyond two BLOB blocks
    };
    TZDBTable* table = CreateItems();
    EXPECT_TRUE(table->Exists());
    table->Open();
    for (size_t i = 0; i < pictures.size(); ++i)
        AppendItem(*table, static_cast<int32_t>(100 + i), "item", &pictures[i]);
    AppendItem(*table, 200, "no picture");
    EXPECT_EQ(table->RecordCount(), 5);
    // Five appends, none with a picture for the last, give autoincrement values 1 to 5.
    EXPECT_EQ(table->GetLastSequenceValue("id"), 5);
    // Closing both table and connection makes the reads below come from the file, not from
    // anything still held in memory.
    table->Close();
    database->Close();

    // A fresh connection reads what the file holds.
    database->Open();
    table->Open();
    size_t i = 0;
    // Bounded both by Eof and by the picture count, so a missing row ends the loop and the
    // ASSERT_EQ below stops the test.
    for (; !table->Eof() && i < pictures.size(); table->Next(), ++i) {
        SCOPED_TRACE(pictures[i].Type);
        // Ids 1 to 4 in order show rows come back in insertion order while no index is current.
        EXPECT_EQ(table->FieldByName("id")->AsInteger(), static_cast<int32_t>(i + 1));
        EXPECT_EQ(table->FieldByName("typ")->AsString(), pictures[i].Type);
        EXPECT_EQ(ReadPicture(*table), pictures[i].Bytes);
        EXPECT_EQ(static_cast<TBlobField*>(table->FieldByName("obrazek"))->BlobSize(),
                  static_cast<int64_t>(pictures[i].Bytes.size()));
    }
    ASSERT_EQ(i, pictures.size());
    // The loop leaves the table on the fifth row, the one appended without a picture.
    EXPECT_TRUE(table->FieldByName("obrazek")->IsNull());
    EXPECT_EQ(ReadPicture(*table), "");
    // Browsing gives no write stream.
    EXPECT_EQ(MessageOf<EZDBException>(
                  [&] { table->CreateBlobStream(table->FieldByName("obrazek"), bmWrite); }),
              "Dataset not in edit or insert mode - Native error: 10111");
}

TEST_F(TableFiles, ReplacingAPictureAndUnchangedEdits) {
    TZDBTable* table = CreateItems();
    table->Open();
    const TPicture first{".png", PictureBytes("\x89PNG", 5000, 7)};
    const TPicture second{".gif", PictureBytes("GIF89a", 70000, 8)};
    AppendItem(*table, 1, "a", &first);
    table->Edit();
    // Nothing changed, yet Post still runs as an update through the conflict check.
    table->Post(); // nothing changed: still an update through the conflict check
    table->Edit();
    static_cast<TBlobField*>(table->FieldByName("obrazek"))
        ->SetAsString(second.Bytes); // through a write stream
    table->FieldByName("typ")->SetAsString(second.Type);
    table->Post();
    // Refresh rereads the record, so the check below sees the stored GIF, not the edit buffer.
    table->Refresh();
    EXPECT_EQ(ReadPicture(*table), second.Bytes);
    table->Edit();
    table->FieldByName("obrazek")->Clear();
    // Cancel drops the cleared value, so the stored picture must stay the GIF.
    table->Cancel();
    EXPECT_EQ(ReadPicture(*table), second.Bytes);
}

TEST_F(TableFiles, IndexOrderRangesAndRecNo) {
    TZDBTable* table = CreateItems();
    table->Open();
    for (int32_t cislo : {500, 100, 400, 200, 300})
        AppendItem(*table, cislo, "x");
    // With no index set the rows keep insertion order.
    EXPECT_EQ(Column(*table, "cislo"), (std::vector<int32_t>{500, 100, 400, 200, 300}));
    table->SetIndexName("idxCislo");
    EXPECT_EQ(Column(*table, "cislo"), (std::vector<int32_t>{100, 200, 300, 400, 500}));
    table->Last();
    // RecNo counts in the current index order, so Last gives 5.
    EXPECT_EQ(table->RecNo(), 5);

    // SetRangeStart and SetRangeEnd put the table in a key state where assignments to index fields
    // set the bounds instead of the record.
    table->SetRangeStart();
    table->FieldByName("cislo")->SetAsInteger(200);
    table->SetRangeEnd();
    table->FieldByName("cislo")->SetAsInteger(400);
    table->ApplyRange();
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 200);
    // Bounds are inclusive: 200, 300 and 400 fall inside, so three records.
    EXPECT_EQ(table->RecordCount(), 3);
    table->Next();
    // The same range again does not move the table.
    table->ApplyRange();
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 300);
    EXPECT_EQ(Column(*table, "cislo"), (std::vector<int32_t>{200, 300, 400}));
    // Removing the range brings back all five records.
    table->CancelRange();
    EXPECT_EQ(table->RecordCount(), 5);

    // In the set-key state only index fields may be set.
    table->SetRangeStart();
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->FieldByName("jmeno")->SetAsString("x"); }),
              "Field jmeno is not in the current index - Native error: 20019");
    // Cancel leaves the set-key state the refused assignment was made in.
    table->Cancel();

    table->SetIndexFieldNames("cislo");
    // Setting index fields by name clears IndexName, yet the order is the same as with idxCislo.
    EXPECT_EQ(table->IndexName(), "");
    EXPECT_EQ(Column(*table, "cislo"), (std::vector<int32_t>{100, 200, 300, 400, 500}));
    table->SetIndexName("");
    table->Close();
    // An unknown index name is accepted while the table is closed; it fails only when Open looks
    // it up.
    table->SetIndexName("missing");
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->Open(); }),
              "Cannot find index missing - Native error: 10325");
}

TEST_F(TableFiles, MasterDetailFollowsTheMasterRecord) {
    TZDBTable* master = CreateItems("kinds");
    TZDBTable* detail = CreateItems("kvitems");
    master->Open();
    // The master kinds gets cislo 1 and 2; the detail rows below carry kinds 2, 1, 2, 2.
    AppendItem(*master, 1, "tiles");
    AppendItem(*master, 2, "art");
    detail->Open();
    for (int32_t kind : {2, 1, 2, 2})
        AppendItem(*detail, kind, "item");
    // The detail is closed so that the index and master link are set before it opens again.
    detail->Close();

    master->First();
    TDataSource source(&owner);
    source.SetDataSet(master);
    // The detail's current index must cover the master field, so idxCislo is set before the link.
    detail->SetIndexName("idxCislo");
    detail->SetMasterSource(&source);
    detail->SetMasterFields("cislo");
    detail->Open();
    // Master on cislo 1: one detail row matches.
    EXPECT_EQ(detail->RecordCount(), 1);
    master->Next();
    // Master moved to cislo 2: three detail rows match.
    EXPECT_EQ(detail->RecordCount(), 3);
    detail->Append();
    // A new detail record gets the link field from the current master record.
    EXPECT_EQ(detail->FieldByName("cislo")->AsInteger(), 2);
    detail->Cancel();
    master->Close();
    // With the master closed the detail is no longer limited and shows all four rows.
    EXPECT_EQ(detail->RecordCount(), 4);
}

TEST_F(TableFiles, TableLevelOperations) {
    TZDBTable* table = CreateItems();
    table->Open();
    AppendItem(*table, 1, "a");
    AppendItem(*table, 2, "b");
    table->AddIndex("idxJmeno", "jmeno", 0);
    // Update rereads the definitions, so IndexOf sees the index just added or deleted.
    table->IndexDefs().Update();
    EXPECT_GE(table->IndexDefs().IndexOf("idxJmeno"), 0);
    table->DeleteIndex("idxJmeno");
    table->IndexDefs().Update();
    EXPECT_LT(table->IndexDefs().IndexOf("idxJmeno"), 0);
    table->Close();

    // Renaming to the same name is refused, while the case-only rename below is accepted.
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->RenameTable("kvitems"); }),
              "Cannot rename table 'kvitems' into itself - Native error: 30452");
    table->RenameTable("KVITEMS");
    EXPECT_EQ(table->TableName(), "KVITEMS");
    table->RenameTable("predmety");
    EXPECT_TRUE(table->Exists());
    TZDBTable* old = NewTable("kvitems");
    // After the renames the old name no longer exists in the database.
    EXPECT_FALSE(old->Exists());

    // Done on the closed table; the value posted under jmeno is read under nazev.
    table->RenameField("jmeno", "nazev");
    table->Open();
    EXPECT_EQ(table->FieldByName("nazev")->AsString(), "a");
    EXPECT_EQ(table->RecordCount(), 2);
    table->EmptyTable();
    EXPECT_EQ(table->RecordCount(), 0);
    // DeleteTable also closes the open table, as the Active check shows.
    table->DeleteTable();
    EXPECT_FALSE(table->Active());
    EXPECT_FALSE(table->Exists());
}

TEST_F(TableFiles, CopyTableCopiesRecordsAndReportsWhatItCannot) {
    TZDBTable* table = CreateItems();
    table->Open();
    const TPicture picture{".jpg", PictureBytes("\xFF\xD8\xFF", 30000, 9)};
    AppendItem(*table, 7, "a", &picture);
    AppendItem(*table, 8, "b");
    // The copy is expected to keep the table open and on the record with cislo 8.
    table->Next();
    std::string errors;
    EXPECT_TRUE(table->CopyTable("kopie", errors));
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 8);

    TZDBTable* copy = NewTable("kopie");
    copy->Open();
    EXPECT_EQ(Column(*copy, "cislo"), (std::vector<int32_t>{7, 8}));
    copy->First();
    // The copy carries the 30000-byte picture as well as the plain fields.
    EXPECT_EQ(ReadPicture(*copy), picture.Bytes);
    copy->Close();

    // An existing target without overwrite: reported with ignore errors, raised without.
    EXPECT_FALSE(table->CopyTable("kopie", errors, 0, 100, true, false, true));
    EXPECT_EQ(errors, "Table 'kvitems.kopie' already exists - Native error: 30448\r\n");
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->CopyTable("kopie", errors); }),
              "Table 'kvitems.kopie' already exists - Native error: 30448");

    // Into another file.
    const std::string other = folder.File("copy.zdb");
    {
        // The scoped creator makes the target file and is gone before the copy opens it by file
        // name.
        TZDBDatabase creator(nullptr);
        creator.SetDatabaseName("other");
        creator.SetDatabaseFileName(other);
        creator.CreateDatabase();
    }
    errors.clear();
    EXPECT_TRUE(table->CopyTable("kvitems", errors, 0, 100, true, false, false, "", other));
    EXPECT_EQ(errors, "");

    // A stop through the progress event is never plain success.
    int calls = 0;
    // go is false on the very first call, since ++calls gives 1 and 1 < 1 fails, so the copy stops
    // at once.
    table->OnCopyProgress = [&](TComponent*, int, bool& go) { go = ++calls < 1; };
    EXPECT_FALSE(table->CopyTable("kopie2", errors));
    // errors was empty after the file copy, so it holds only this message.
    EXPECT_EQ(errors, "Terminated by User.\r\n");
}

TEST_F(TableFiles, AnUpdateOfARecordChangedSinceEditIsRefused) {
    TZDBTable* table = CreateItems();
    table->Open();
    AppendItem(*table, 1, "a");
    // A second connection to the same file gives a second writer of the same record.
    auto* other = new TZDBDatabase(&owner);
    other->SetDatabaseName("druha");
    other->SetDatabaseFileName(file);
    auto* second = new TZDBTable(&owner);
    second->SetDatabaseName("druha");
    second->SetTableName("kvitems");
    second->Open();

    table->Edit();
    table->FieldByName("jmeno")->SetAsString("first");
    second->Edit();
    second->FieldByName("cislo")->SetAsInteger(2);
    // The second connection changes the record while the first still has it in edit.
    second->Post();
    try {
        table->Post();
        FAIL() << "no conflict";
    } catch (const EZDBEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), -4);
        EXPECT_EQ(error.Message(), "Zedra Engine Error # -4 Error updating record - record was "
                                   "modified by other process");
    }
    // The refused Post leaves the first table in edit, so the caller can still cancel.
    EXPECT_EQ(table->State(), dsEdit);
    table->Cancel();
    table->Refresh();
    // After Cancel and Refresh the second writer's number shows, and the first writer's name was
    // never stored.
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 2);
    EXPECT_EQ(table->FieldByName("jmeno")->AsString(), "a");
}

TEST_F(TableFiles, ImportReportsTheRecordsItCouldNotTake) {
    // The true flag makes cislo a required field, which the imported table keeps as NOT NULL.
    TMemoryDataSet source({{"cislo", ftInteger, 0, true}, {"jmeno", ftString, 20}});
    const int32_t one = 1, three = 3;
    // Text values in their record form: 20 characters and the terminator.
    const char a[21] = "a", b[21] = "b", c[21] = "c";
    source.AddRow({&one, a});
    source.AddRow({nullptr, b}); // refused by the NOT NULL the required field brings
    source.AddRow({&three, c});
    source.Open();
    TIndexDefs indexes(nullptr);
    indexes.Add("byCislo", "cislo", 0);
    indexes.Add("computed", "", ixExpression);

    TZDBTable* table = NewTable("dovoz");
    std::string errors;
    // The import reports failure yet still creates the table, takes rows 1 and 3 and builds
    // byCislo.
    EXPECT_FALSE(table->ImportTable(source, errors, &indexes));
    // rfind at position 0 checks that errors starts with the skipped-index message.
    EXPECT_EQ(errors.rfind("Cannot import index 'computed'. Index type is not supported, index "
                           "skipped",
                           0),
              0u);
    EXPECT_NE(errors.find("Error importing table. Cannot copy data due to error: Error copying "
                          "table \"dovoz\". Record #2 was not imported due to error: "),
              std::string::npos);
    table->Open();
    EXPECT_EQ(Column(*table, "cislo"), (std::vector<int32_t>{1, 3}));
    table->IndexDefs().Update();
    EXPECT_GE(table->IndexDefs().IndexOf("byCislo"), 0);
    table->Close();

    // An engine table imports with its own definitions.
    TZDBTable* copy = NewTable("kopie");
    table->Open();
    errors.clear();
    EXPECT_TRUE(copy->ImportTable(*table, errors));
    EXPECT_EQ(errors, "");
    copy->Open();
    EXPECT_EQ(Column(*copy, "cislo"), (std::vector<int32_t>{1, 3}));
    // The required flag carries over from the source table's own definitions.
    EXPECT_TRUE(copy->FieldByName("cislo")->Required());
}

TEST_F(TableFiles, RestructureKeepsTheRecordsAndRepairKeepsTheTable) {
    TZDBTable* table = CreateItems();
    table->Open();
    const TPicture picture{".bmp", PictureBytes("BM", 9000, 11)};
    AppendItem(*table, 5, "a", &picture);
    AppendItem(*table, 6, "b");
    table->Close();
    // The field is added to the closed table's definitions, and RestructureTable applies it to the
    // file.
    TZDBAdvFieldDef& note = table->AdvFieldDefs().Add("poznamka");
    note.EngineType = aftString;
    note.Size = 30;
    std::string errors;
    EXPECT_TRUE(table->RestructureTable(errors));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(table->TableName(), "kvitems");
    std::vector<std::string> names;
    database->GetTableNames(names);
    // The database holds only kvitems afterwards, with no second table left beside it.
    EXPECT_EQ(names, (std::vector<std::string>{"kvitems"}));

    table->RepairTable();
    table->Open();
    // Rows 5 and 6 survive both the restructure and the repair.
    EXPECT_EQ(Column(*table, "cislo"), (std::vector<int32_t>{5, 6}));
    table->First();
    EXPECT_EQ(ReadPicture(*table), picture.Bytes);
    // Rows stored before the restructure have the new field null.
    EXPECT_TRUE(table->FieldByName("poznamka")->IsNull());
}

TEST_F(TableFiles, LocateLookupAndFilterTexts) {
    TZDBTable* table = CreateItems();
    table->Open();
    for (int32_t cislo : {100, 200, 300})
        AppendItem(*table, cislo, "věc " + std::to_string(cislo));
    table->First();
    int scrolls = 0;
    // The counter shows how many times a call moved the table.
    table->AfterScroll = [&](TDataSet&) { ++scrolls; };
    EXPECT_TRUE(table->Locate("cislo", {TVariant(int32_t{300})}, 0));
    EXPECT_EQ(table->FieldByName("jmeno")->AsString(), "věc 300");
    // A successful Locate moves the table once.
    EXPECT_EQ(scrolls, 1);
    // Partial, case-insensitive matching takes "VĚC 2" as the start of "věc 200".
    EXPECT_TRUE(table->Locate("jmeno", {TVariant("VĚC 2")}, loCaseInsensitive | loPartialKey));
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 200);
    // A failed Locate leaves the table on the record it was on.
    EXPECT_FALSE(table->Locate("cislo", {TVariant(int32_t{999})}, 0));
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 200);

    // Values come back in the order the field list names them: jmeno, then id.
    std::vector<TVariant> found = table->Lookup("cislo", {TVariant(int32_t{100})}, "jmeno;id");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].AsString(), "věc 100");
    EXPECT_EQ(found[1].AsInt64(), 1);
    EXPECT_TRUE(table->Lookup("cislo", {TVariant(int32_t{999})}, "jmeno").empty());
    // A lookup does not move the table.
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 200);
    table->Close();
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->Locate("cislo", {TVariant(1)}, 0); }),
              "Cannot perform LOCATE on a closed dataset - Native error: 10271");

    // A filter text limits the records; a wrong one keeps the table closed.
    table->SetFilterText("cislo > 100 AND jmeno LIKE 'VĚC%'");
    table->SetFilterOptions(foCaseInsensitive);
    table->SetFiltered(true);
    table->Open();
    EXPECT_EQ(Column(*table, "cislo"), (std::vector<int32_t>{200, 300}));
    // RecordCount counts only the records the filter lets through.
    EXPECT_EQ(table->RecordCount(), 2);
    table->Close();
    table->SetFilterText("cislo >");
    // The filter is parsed at Open: in "cislo >", the ">" is the seventh character, hence column
    // 7.
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->Open(); }),
              "Unexpected token '>' found at line 1, column 7 - Native error: 30064");
    EXPECT_FALSE(table->Active());
}

// A MEMO value on disk is loaded into the BLOB cache to be read and released again.
TEST_F(TableFiles, FiltersReadMemoTextsWhole) {
    CheckMemoFilters(NewTable("notes"));
}

TEST_F(TableFiles, AReadWriteStreamExtendsTheStoredPicture) {
    TZDBTable* table = CreateItems();
    table->Open();
    const TPicture picture{".gif", PictureBytes("GIF89a", 3000, 12)};
    AppendItem(*table, 1, "a", &picture);
    const std::string tail = PictureBytes("", 80000, 13);
    table->Edit();
    {
        std::unique_ptr<TStream> stream =
            table->CreateBlobStream(table->FieldByName("obrazek"), bmReadWrite);
        // The stream opens on the stored 3000 bytes, and seeking to the end returns that offset.
        EXPECT_EQ(stream->GetSize(), 3000);
        EXPECT_EQ(stream->Seek(0, TSeekOrigin::End), 3000);
        // Writing 80000 bytes at offset 3000 makes an 83000-byte value that spans two 65536-byte
        // blocks.
        EXPECT_EQ(stream->Write(tail.data(), static_cast<int32_t>(tail.size())),
                  static_cast<int32_t>(tail.size()));
        // A second writer of the same field is refused while the first is open.
        EXPECT_EQ(MessageOf<EZDBException>(
                      [&] { table->CreateBlobStream(table->FieldByName("obrazek"), bmWrite); }),
                  "BLOB field already opened. FieldNo = 5, FieldName = obrazek - Native error: "
                  "10115");
    }
    // The inner block has closed the stream before Post, and Close and Open make the check read
    // the file.
    table->Post();
    table->Close();
    table->Open();
    EXPECT_EQ(ReadPicture(*table), picture.Bytes + tail);
}
