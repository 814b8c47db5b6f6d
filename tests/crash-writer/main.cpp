// orlivo-crash-writer DATABASE WORKLOAD: one writer of the crash tests, killed at random moments
// by them. Each workload is one commit over a catalogue (or, for create-table, a table's
// creation followed by one commit of its rows), so that after a kill the file must hold the
// state before or after each commit:
//   update       every item's name and number changed, in one transaction
//   delete       every item with an even id deleted, in one transaction
//   create-table a new table "extra" with an index, then 300 rows in one transaction
//   large-blob   the pictures of items 1 and 2 replaced by 6 MB and 3 MB ones, in one transaction
#include "client/AdvFieldDefs.h"
#include "client/AdvIndexDefs.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/Table.h"
#include "engine/tables/DataTypes.h"
#include "platform/db/Field.h"
#include "platform/stream/Stream.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

constexpr const char* Connection = "crash";

std::unique_ptr<TZDBTable> OpenTable(TComponent& owner, const std::string& name) {
    auto table = std::make_unique<TZDBTable>(&owner);
    table->SetDatabaseName(Connection);
    table->SetTableName(name);
    table->Open();
    return table;
}

void WritePicture(TZDBTable& table, size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>((i / 300) % 2 ? seed >> 24 : i / 1000);
    }
    std::unique_ptr<TStream> stream = table.CreateBlobStream(table.FieldByName("obrazek"), bmWrite);
    if (stream->Write(bytes.data(), static_cast<int32_t>(size)) != static_cast<int32_t>(size))
        throw std::runtime_error("a picture was written short");
}

void Update(TZDBDatabase& database, TZDBTable& items) {
    database.StartTransaction();
    for (items.First(); !items.Eof(); items.Next()) {
        items.Edit();
        items.FieldByName("jmeno")->SetAsString("changed " + items.FieldByName("id")->AsString());
        items.FieldByName("cislo")->SetAsInteger(items.FieldByName("cislo")->AsInteger() + 7);
        items.Post();
    }
    database.Commit(true);
}

void DeleteEven(TZDBDatabase& database, TZDBTable& items) {
    database.StartTransaction();
    items.First();
    while (!items.Eof()) {
        if (items.FieldByName("id")->AsInteger() % 2 == 0)
            items.Delete(); // stands on the next record then
        else
            items.Next();
    }
    database.Commit(true);
}

void CreateTable(TComponent& owner, TZDBDatabase& database) {
    auto extra = std::make_unique<TZDBTable>(&owner);
    extra->SetDatabaseName(Connection);
    extra->SetTableName("extra");
    TZDBAdvFieldDefs& fields = extra->AdvFieldDefs();
    fields.Add("id").EngineType = aftAutoInc;
    fields.Add("a").EngineType = aftInteger;
    TZDBAdvFieldDef& b = fields.Add("b");
    b.EngineType = aftString;
    b.Size = 40;
    fields.Add("obrazek").EngineType = aftBlob;
    extra->AdvIndexDefs().Add("ByA", "a", 0);
    extra->CreateTable();
    extra->Open();
    database.StartTransaction();
    for (int i = 0; i < 300; ++i) {
        extra->Append();
        extra->FieldByName("a")->SetAsInteger(i * 3);
        extra->FieldByName("b")->SetAsString("row " + std::to_string(i));
        if (i % 10 == 0) WritePicture(*extra, 20000 + size_t(i) * 100, uint32_t(i));
        extra->Post();
    }
    database.Commit(true);
}

void LargeBlobs(TZDBDatabase& database, TZDBTable& items) {
    database.StartTransaction();
    for (items.First(); !items.Eof(); items.Next()) {
        const int32_t id = items.FieldByName("id")->AsInteger();
        if (id != 1 && id != 2) continue;
        items.Edit();
        WritePicture(items, id == 1 ? 6u << 20 : 3u << 20, uint32_t(id));
        items.Post();
    }
    database.Commit(true);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orlivo-crash-writer DATABASE WORKLOAD\n");
        return 2;
    }
    try {
        TZDBEngine engine;
        TComponent owner;
        auto* database = new TZDBDatabase(&owner);
        database->SetDatabaseName(Connection);
        database->SetDatabaseFileName(argv[1]);
        database->SetExclusive(true);
        database->SetKeepConnection(true);
        database->Open();
        const std::string workload = argv[2];
        if (workload == "create-table") {
            CreateTable(owner, *database);
            return 0;
        }
        std::unique_ptr<TZDBTable> items = OpenTable(owner, "kvitems");
        if (workload == "update")
            Update(*database, *items);
        else if (workload == "delete")
            DeleteEven(*database, *items);
        else if (workload == "large-blob")
            LargeBlobs(*database, *items);
        else
            throw std::runtime_error("unknown workload " + workload);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orlivo-crash-writer: %s\n", error.what());
        return 1;
    }
    return 0;
}
