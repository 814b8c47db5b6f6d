// The table component on in-memory tables (InMemory, the MEMORY database) through this process's
// own engine: the same cursor and component as for tables of a file, with the records, indexes
// and BLOB values kept by the memory table.
#include "FakeEngine.h"
#include "MemoFilterCases.h"
#include "client/Engine.h"
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "platform/db/BlobField.h"
#include "platform/db/Field.h"
#include "platform/db/IndexDefs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class MemoryTables : public ::testing::Test {
protected:
    // A table is either temporary or InMemory, never both, and nothing is created or opened here.
    TZDBTable* NewTable(const std::string& tableName, bool temporary = false) {
        auto* table = new TZDBTable(&owner);
        table->SetName("DBTable");
        if (temporary)
            table->SetTemporary(true);
        else
            table->SetInMemory(true);
        table->SetTableName(tableName);
        return table;
    }
    // Items with a number, a name and a compressed picture, indexed by number.
    TZDBTable* CreateItems(bool temporary = false) {
        // The table is defined and created but left closed. Callers open it themselves.
        TZDBTable* table = NewTable("items", temporary);
        TZDBAdvFieldDefs& fields = table->AdvFieldDefs();
        fields.Add("id").EngineType = aftAutoInc;
        fields.Add("cislo").EngineType = aftInteger;
        TZDBAdvFieldDef& jmeno = fields.Add("jmeno");
        jmeno.EngineType = aftString;
        jmeno.Size = 40;
        TZDBAdvFieldDef& obrazek = fields.Add("obrazek");
        obrazek.EngineType = aftGraphic;
        obrazek.BlobCompressionAlgorithm = 1;
        obrazek.BlobCompressionLevel = 6;
        obrazek.BlobBlockSize = 8192;
        // idxId is the primary index, while idxCislo takes flags 0, so it is neither unique nor
        // primary.
        table->AdvIndexDefs().Add("idxId", "id", ixPrimary);
        table->AdvIndexDefs().Add("idxCislo", "cislo", 0);
        table->CreateTable();
        return table;
    }
    void Append(TZDBTable& table, int32_t cislo, const std::string& picture = "") {
        table.Append();
        table.FieldByName("cislo")->SetAsInteger(cislo);
        table.FieldByName("jmeno")->SetAsString("item " + std::to_string(cislo));
        // An empty picture argument leaves the BLOB unset, so the record's picture stays null.
        if (!picture.empty()) table.FieldByName("obrazek")->SetAsString(picture);
        table.Post();
    }
    std::vector<int32_t> Column(TZDBTable& table, const std::string& field = "cislo") {
        std::vector<int32_t> values;
        for (table.First(); !table.Eof(); table.Next())
            values.push_back(table.FieldByName(field)->AsInteger());
        return values;
    }
    // Each byte is bits 16-23 of a linear congruential state started at the seed, so the same seed
    // always yields the same bytes. Seed 1 gives a first byte of 0.
    static std::string Picture(size_t size, uint32_t seed) {
        std::string bytes;
        for (uint32_t x = seed; bytes.size() < size; x = x * 1103515245 + 12345)
            bytes.push_back(static_cast<char>(x >> 16));
        return bytes;
    }

    TZDBEngine engine;
    TComponent owner;
};

} // namespace

TEST_F(MemoryTables, RecordsIndexesAndEditsWorkAsOnDisk) {
    TZDBTable* table = CreateItems();
    EXPECT_TRUE(table->Exists());
    // An InMemory table belongs to the built-in MEMORY database.
    EXPECT_EQ(table->DatabaseName(), "MEMORY");
    table->Open();
    for (int32_t cislo : {500, 100, 400, 200, 300})
        Append(*table, cislo);
    EXPECT_EQ(Column(*table), (std::vector<int32_t>{500, 100, 400, 200, 300}));
    // Autoincrement ids follow the order of appending, starting at 1.
    EXPECT_EQ(Column(*table, "id"), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    table->SetIndexName("idxCislo");
    EXPECT_EQ(Column(*table), (std::vector<int32_t>{100, 200, 300, 400, 500}));

    // Edit 300 into 50, delete 400: physical order keeps the slots, RecNo follows.
    table->First();
    table->Next();
    table->Next();
    table->Edit();
    table->FieldByName("cislo")->SetAsInteger(50);
    table->Post();
    EXPECT_EQ(Column(*table), (std::vector<int32_t>{50, 100, 200, 400, 500}));
    // Last is 500 and Prior is 400. Deleting 400 leaves the cursor on the following 500, which is
    // fourth in the order 50, 100, 200, 500.
    table->Last();
    table->Prior();
    table->Delete();
    EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 500);
    EXPECT_EQ(table->RecNo(), 4);
    table->SetIndexName("");
    // Physical order keeps the surviving slots: 500, 100, 200, and 300 now edited to 50.
    EXPECT_EQ(Column(*table), (std::vector<int32_t>{500, 100, 200, 50}));
    table->Last();
    EXPECT_EQ(table->RecNo(), 4);
    Append(*table, 600);
    EXPECT_EQ(table->RecordCount(), 5);

    // The names are "item N" compared as text, so "item 50" sorts after "item 200" and before
    // "item 500".
    table->AddIndex("idxJmeno", "jmeno", 0);
    // Update reloads the index definitions so that IndexOf sees the index just added.
    table->IndexDefs().Update();
    EXPECT_GE(table->IndexDefs().IndexOf("idxJmeno"), 0);
    table->SetIndexName("idxJmeno");
    EXPECT_EQ(Column(*table), (std::vector<int32_t>{100, 200, 50, 500, 600}));
    table->SetIndexName("");
    table->DeleteIndex("idxJmeno");

    // Emptying the table also resets the autoincrement counter, so the next id is 1 again.
    table->EmptyTable();
    EXPECT_EQ(table->RecordCount(), 0);
    Append(*table, 7);
    EXPECT_EQ(Column(*table, "id"), (std::vector<int32_t>{1})) << "counters start again";
    table->Close();
}

// The range's records are reached one by one from the index, not only counted.
TEST_F(MemoryTables, RangesOverAnIndexOfMemoryAndTemporaryTables) {
    // The same range checks run once on an InMemory table and once on a temporary one.
    for (bool temporary : {false, true}) {
        SCOPED_TRACE(temporary ? "temporary" : "memory");
        TZDBTable* table = CreateItems(temporary);
        table->Open();
        for (int32_t cislo : {500, 100, 400, 200, 300})
            Append(*table, cislo);
        table->SetIndexName("idxCislo");
        // Both range bounds are inclusive: 200 to 400 keeps 200, 300 and 400.
        table->SetRangeStart();
        table->FieldByName("cislo")->SetAsInteger(200);
        table->SetRangeEnd();
        table->FieldByName("cislo")->SetAsInteger(400);
        table->ApplyRange();
        EXPECT_EQ(table->RecordCount(), 3);
        EXPECT_EQ(Column(*table), (std::vector<int32_t>{200, 300, 400}));
        // Navigation stays inside the range: Last is 400, and Prior steps back to 300.
        table->Last();
        table->Prior();
        EXPECT_EQ(table->FieldByName("cislo")->AsInteger(), 300);
        // Cancelling the range restores all five records, still in idxCislo order.
        table->CancelRange();
        EXPECT_EQ(table->RecordCount(), 5);
        EXPECT_EQ(Column(*table), (std::vector<int32_t>{100, 200, 300, 400, 500}));
        table->Close();
    }
}

TEST_F(MemoryTables, FiltersReadMemoTextsWhole) {
    // The same memo filter cases run on a table of the MEMORY database.
    CheckMemoFilters(NewTable("notes"));
}

TEST_F(MemoryTables, PicturesNullAndNonNullThroughTheDataset) {
    TZDBTable* table = CreateItems();
    table->Open();
    const std::string small = Picture(300, 1);
    // With 8192-byte blocks, 50000 bytes cannot fit in one block.
    const std::string large = Picture(50000, 2); // several blocks
    Append(*table, 1, small);
    Append(*table, 2);
    Append(*table, 3, large);
    auto* obrazek = static_cast<TBlobField*>(table->FieldByName("obrazek"));
    table->First();
    EXPECT_EQ(obrazek->AsString(), small);
    table->Next();
    // The record appended without a picture reads as null and gives an empty string.
    EXPECT_TRUE(obrazek->IsNull());
    EXPECT_EQ(obrazek->AsString(), "");
    table->Next();
    // BlobSize reports the stored length of 50000 bytes.
    EXPECT_EQ(obrazek->BlobSize(), 50000);
    EXPECT_EQ(obrazek->AsString(), large);

    // Replaced, cancelled, emptied.
    table->Edit();
    obrazek->SetAsString(small);
    // Cancel discards the edited picture, and the record shows its stored one again.
    table->Cancel();
    EXPECT_EQ(obrazek->AsString(), large);
    table->Edit();
    obrazek->SetAsString(small);
    table->Post();
    EXPECT_EQ(obrazek->AsString(), small);
    table->Edit();
    // Clearing and posting stores null, not an empty value.
    obrazek->Clear();
    table->Post();
    EXPECT_TRUE(obrazek->IsNull()) << "an empty value is null";
    table->First();
    EXPECT_EQ(obrazek->AsString(), small) << "the other records keep theirs";
    table->Close();
}

TEST_F(MemoryTables, TheTableLivesUntilItIsDeletedOrItsDatasetCloses) {
    TZDBTable* table = CreateItems();
    // A second component on the same name sees the table the first one created.
    TZDBTable* other = NewTable("items");
    EXPECT_TRUE(other->Exists());
    // Deleting through one component removes the table for both.
    table->DeleteTable();
    EXPECT_FALSE(table->Exists());
    EXPECT_FALSE(other->Exists());

    // A dataset that made its table on open takes it along when it closes.
    table->Open();
    Append(*table, 1);
    EXPECT_TRUE(other->Exists());
    table->Close();
    EXPECT_FALSE(other->Exists());
}
