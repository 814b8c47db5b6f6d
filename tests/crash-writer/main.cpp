// orlivo-crash-writer DATABASE WORKLOAD: one writer of the crash tests, killed at random moments
// by them. Each workload is one commit over a catalogue (or, for create-table, a table's
// creation followed by one commit of its rows), so that after a kill the file must hold the
// state before or after each commit:
//   update       every item's name and number changed, in one transaction
//   delete       every item with an even id deleted, in one transaction
//   create-table a new table "extra" with an index, then 300 rows in one transaction
//   large-blob   the pictures of items 1 and 2 replaced by 6 MB and 3 MB ones, in one transaction
// and, beside other processes (multi-user), for SECONDS (a third argument):
//   transfer     moves 5 from one random item's number (cislo) to another's, a transaction each,
//                so the numbers' sum never changes; retries what a lock or conflict refuses
//   audit        sums the numbers under the table's read lock again and again; exits 3 when a
//                sum differs from the first one (a reader saw half a commit)
#include "client/AdvFieldDefs.h"
#include "client/AdvIndexDefs.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/Table.h"
#include "engine/tables/DataTypes.h"
#include "platform/db/Field.h"
#include "platform/stream/Stream.h"

#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "engine/storage/TableLockKind.h"
#include "platform/db/Variant.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

using TClock = std::chrono::steady_clock;

void Transfer(TZDBDatabase& database, TZDBTable& items, TClock::time_point until) {
    std::vector<int32_t> ids;
    for (items.First(); !items.Eof(); items.Next())
        ids.push_back(items.FieldByName("id")->AsInteger());
    std::mt19937 random(static_cast<uint32_t>(::getpid()));
    int refusedInARow = 0, done = 0, refused = 0;
    while (TClock::now() < until) {
        const int32_t from = ids[random() % ids.size()], to = ids[random() % ids.size()];
        try {
            database.StartTransaction();
            for (const auto& [id, change] : {std::pair{from, -5}, std::pair{to, 5}}) {
                if (!items.Locate("id", {TVariant(id)}, {})) {
                    std::fprintf(stderr, "item %d is gone\n", id);
                    std::exit(4);
                }
                items.Edit();
                TField* cislo = items.FieldByName("cislo");
                cislo->SetAsInteger(cislo->AsInteger() + change);
                items.Post();
            }
            database.Commit(true);
            refusedInARow = 0;
            ++done;
        } catch (const std::exception&) {
            // Another process holds a lock or changed the record first: try another pair.
            if (items.State() != dsBrowse) items.Cancel();
            if (database.InTransaction()) database.Rollback();
            ++refused;
            if (++refusedInARow > 2000) throw;
        }
    }
    std::printf("%d transfers, %d refused\n", done, refused);
}

int Audit(TZDBTable& items, TClock::time_point until) {
    TZDBCursor& cursor = *items.Cursor();
    std::optional<int64_t> first;
    int audits = 0;
    while (TClock::now() < until || audits == 0) {
        if (!cursor.LockTable(tlkReadLock, 50, 20, false)) continue;
        int64_t sum = 0;
        try {
            for (items.First(); !items.Eof(); items.Next())
                sum += items.FieldByName("cislo")->AsInteger();
        } catch (...) {
            cursor.UnlockTable(tlkReadLock, false);
            throw;
        }
        cursor.UnlockTable(tlkReadLock, false);
        ++audits;
        // Writers wait for the read lock to go: leave them room.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!first) first = sum;
        if (sum != *first) {
            std::fprintf(stderr, "audit %d: the sum is %lld, it was %lld\n", audits,
                         static_cast<long long>(sum), static_cast<long long>(*first));
            return 3;
        }
    }
    std::printf("%d audits, sum %lld\n", audits, static_cast<long long>(*first));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: orlivo-crash-writer DATABASE WORKLOAD [SECONDS]\n");
        return 2;
    }
    const std::string workload = argv[2];
    const bool shared = workload == "transfer" || workload == "audit";
    const auto until = TClock::now() + std::chrono::milliseconds(static_cast<int64_t>(
                                           1000 * std::atof(argc == 4 ? argv[3] : "0")));
    try {
        TZDBEngine engine;
        TComponent owner;
        auto* database = new TZDBDatabase(&owner);
        database->SetDatabaseName(Connection);
        database->SetDatabaseFileName(argv[1]);
        database->SetExclusive(!shared);
        database->SetMultiUser(shared);
        database->SetKeepConnection(true);
        database->Open();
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
        else if (workload == "transfer")
            Transfer(*database, *items, until);
        else if (workload == "audit")
            return Audit(*items, until);
        else
            throw std::runtime_error("unknown workload " + workload);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orlivo-crash-writer: %s\n", error.what());
        return 1;
    }
    return 0;
}
