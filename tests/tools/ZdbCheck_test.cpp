// zdb check, sessions and the system-file lines of info, on databases built by the engine and
// damaged on purpose.
#include "engine/base/Bytes.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/InternalDBTransactedAccessFile.h"
#include "engine/storage/PageGuard.h"
#include "engine/storage/TableLocksFile.h"
#include "engine/tables/BTreeRecordPageIndex.h"
#include "platform/os/TestTempDir.h"
#include "tools/ZdbRunner.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Passed as the first argument of every Create, WriteFile, Delete, RemovePage, CreateRoot and
// Commit call these tests make on the engine.
constexpr int32_t kSystem = -2;
// Must match the page size given to TZDBDiskDatabaseData below, or PageStart would point into the
// wrong page.
constexpr int32_t kPageSize = 4096;

// File offset of a page: 380 bytes come before page 0, then pages follow back to back; page 2, for
// example, starts at 380 + 2 * 4096 = 8572.
int64_t PageStart(int32_t pageNo) {
    return 380 + static_cast<int64_t>(pageNo) * kPageSize;
}

// Opening in in|out mode keeps the file's length and contents, so only the given bytes at
// `position` change.
void Poke(const std::string& path, int64_t position, const std::vector<uint8_t>& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(position);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Integers are stored little-endian, so the four bytes written here read back as `value` through
// the engine.
void PokeInt32(const std::string& path, int64_t position, int32_t value) {
    std::vector<uint8_t> bytes(4);
    zdb::StoreLE(bytes.data(), value);
    Poke(path, position, bytes);
}

// Start pages of a table's metadata, most-updated and lock files, and the root page of its record
// page index.
struct TTableFiles {
    int32_t MetaData;
    int32_t MostUpdated;
    int32_t Locks;
    int32_t RecordPages;
};

// A table's three files and its entry in the table list, as creating a table leaves them: the
// metadata names no fields, indexes or constraints, an empty record page index and no BLOB page
// index.
TTableFiles AddTable(TZDBDiskDatabaseData& data, const std::string& name) {
    TZDBPageManager& pages = data.PageManager();
    TZDBBTreeRecordPageIndex recordPages(pages);
    recordPages.CreateRoot(kSystem);
    // A count of zero stands for each empty list; the -1 stored below marks the absent BLOB page
    // index.
    std::vector<uint8_t> definitions(20, 0); // three empty lists, then the two roots
    zdb::StoreLE<int32_t>(definitions.data() + 12, recordPages.RootPageNo());
    zdb::StoreLE<int32_t>(definitions.data() + 16, -1);
    TZDBInternalDBTransactedAccessFile metaData(pages, ptTableMetaData);
    metaData.Create(kSystem);
    metaData.WriteFile(kSystem, definitions.data(), 1, 1, 20);
    TZDBInternalDBTransactedAccessFile state(pages, ptTableMostUpdated);
    state.Create(kSystem);
    // No autoincrement values (no fields), change counter 0, no records.
    const std::vector<uint8_t> counters(12, 0);
    state.WriteFile(kSystem, counters.data(), 0, 0, 12);
    TZDBTableLocksFile locks(data.PageManager());
    // The lock file is sized from the maximum number of connections; Create returns its start
    // page.
    const TTableFiles files{metaData.StartPage(), state.StartPage(),
                            locks.Create(data.MaxConnections()), recordPages.RootPageNo()};
    // Only the three files' start pages go into the table list; the record page index is reached
    // through the root stored in the metadata.
    data.AddTable(name, data.NextObjectID(), files.MetaData, files.MostUpdated, files.Locks);
    // Each table is committed on its own, so a table added later does not depend on this one's
    // state.
    data.Commit(kSystem, false);
    return files;
}

class ZdbCheck : public ::testing::Test {
protected:
    ZdbCheck() {
        // The 6 is the connection limit that info and sessions report; {} gives an unencrypted
        // file, as the password test shows by passing a TZDBPassword there.
        TZDBDiskDatabaseData creator(db, false, 6, {}, kPageSize, 8);
        // The creator goes out of scope at the end of the constructor, so the file is closed
        // before any test runs zdb on it.
        creator.CreateDatabase();
    }

    // zdb runs as a separate process in the temp directory; `input` carries the password for
    // --password-stdin.
    TZdbRun Run(const std::vector<std::string>& args, const std::string& input = "") {
        return RunZdb(args, input, dir.Path());
    }
    // A single-user session on the file for the duration of `body`.
    void WithDatabase(const std::function<void(TZDBDiskDatabaseData&)>& body) {
        TZDBDiskDatabaseData data(db, false, 6, {}, kPageSize, 8);
        // A registration left at its defaults is single-user; the sessions test shows such a
        // session holding every slot.
        TZDBSessionRegistration session;
        data.RegisterSession(session);
        body(data);
        // Unregistering releases the slots before the object closes, so a later zdb run sees no
        // session.
        data.UnregisterSession(session);
    }

    TTestTempDir dir;
    // Declared after `dir` because members initialise in declaration order and this one calls
    // dir.File.
    std::string db = dir.File("items.zdb");
};

} // namespace

TEST_F(ZdbCheck, AnEmptyDatabaseAndOneWithTablesAreOk) {
    TZdbRun empty = Run({"check", db});
    EXPECT_EQ(empty.status, 0) << empty.out << empty.err;
    EXPECT_EQ(empty.out, "ok\n");

    WithDatabase([](TZDBDiskDatabaseData& data) {
        // A name with non-ASCII letters, so the table list must store and read back multibyte
        // names.
        AddTable(data, "Předměty");
        for (int i = 0; i < 20; ++i)
            AddTable(data, "table" + std::to_string(i)); // a table list of two pages
        // A table deleted with its files.
        const TTableFiles gone = AddTable(data, "gone");
        TZDBInternalDBTransactedAccessFile(data.PageManager(), ptTableMetaData)
            .Delete(kSystem, gone.MetaData);
        TZDBInternalDBTransactedAccessFile(data.PageManager(), ptTableMostUpdated)
            .Delete(kSystem, gone.MostUpdated);
        TZDBTableLocksFile locks(data.PageManager());
        locks.Open(gone.Locks);
        locks.Delete();
        // The empty record page index is a single root page, so removing that page removes the
        // whole index.
        data.PageManager().RemovePage(kSystem, gone.RecordPages);
        // Deleting by "GONE" removes "gone"; info's count of 21 (the first table plus 20) requires
        // the lookup to ignore case.
        data.DeleteTable("GONE");
        data.Commit(kSystem, false);
    });
    TZdbRun tables = Run({"check", db});
    EXPECT_EQ(tables.status, 0) << tables.out << tables.err;
    EXPECT_EQ(tables.out, "ok\n");
    TZdbRun info = Run({"info", db});
    EXPECT_NE(info.out.find("\nmax_connections: 6\ntables: 21\n"), std::string::npos) << info.out;
}

TEST_F(ZdbCheck, AnEncryptedDatabaseIsCheckedThroughItsPassword) {
    TZDBDiskDatabaseData creator(db, false, 6, TZDBPassword("pw", 5), kPageSize, 8);
    creator.CreateDatabase();
    // The trailing newline ends the password line read from standard input.
    TZdbRun ok = Run({"check", db, "--password-stdin"}, "pw\n");
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_EQ(ok.out, "ok\n");

    // One changed byte of ciphertext makes page 2 fail its CRC on decryption, which check reports
    // with status 1.
    Poke(db, PageStart(2) + 100, {0x55}); // a byte of the enciphered system directory
    TZdbRun damaged = Run({"check", db, "--password-stdin"}, "pw\n");
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.out, "page 2 (system directory): Decrypt page error. Check CRC failed. "
                           "PageNo: 2 - Native error: 30446\n");
}

TEST_F(ZdbCheck, DamageIsReportedWithThePageAndTheStructure) {
    TTableFiles files{};
    WithDatabase([&](TZDBDiskDatabaseData& data) { files = AddTable(data, "kvitems"); });
    // The undamaged file, written back before each case so each case sees only its own damage.
    const std::vector<uint8_t> intact = [&] {
        std::ifstream in(db, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    // Page 3 is the sessions file, page 4 the table list, page 5 the record page index.
    struct TCase {
        const char* name;
        std::function<void()> damage;
        std::string report;
    };
    const std::vector<TCase> cases = {
        {"a chain that runs in a cycle",
         [&] { PokeInt32(db, PageStart(files.MostUpdated) + 10, files.MostUpdated); },
         "page " + std::to_string(files.MostUpdated) +
             " (table 'kvitems' most-updated file): the chain goes on to page " +
             std::to_string(files.MostUpdated) + " past the 1 pages its size needs\n"},
        {"a chain shorter than its size", [&] { PokeInt32(db, PageStart(files.Locks) + 41, 5000); },
         "page " + std::to_string(files.Locks) +
             " (table 'kvitems' lock file): the chain ends after 1 of the 2 pages its size "
             "needs\n"},
        {"a page of the wrong type",
         [&] {
             // Offset 8 of a page holds its type as two little-endian bytes; 9 is the most-updated
             // page type.
             Poke(db, PageStart(4) + 8, {9, 0});
         },
         "page 4 (table list): page type 9 (TableMostUpdated Page), expected 6 (TableList "
         "Page)\n"},
        {"a page that two structures share",
         [&] { PokeInt32(db, PageStart(4) + 40 + 10 + 264, files.MetaData); },
         "page " + std::to_string(files.MetaData) +
             " (table 'kvitems' most-updated file): also a page of the table 'kvitems' "
             "metadata file\n"},
        {"a page outside the file", [&] { PokeInt32(db, PageStart(4) + 40 + 10 + 260, 9999); },
         "page 9999 (table 'kvitems' metadata file): not a page of the file (PageCount=14)\n"},
        {"a page marked free that a structure uses",
         [&] { Poke(db, PageStart(0) + 40, {0xF7}); }, // clears page 3's bit
         "page 3 (active-sessions file): reached, but marked free\n"
         "page 1 (free-space map): extent 0 (pages 0-7) is marked full, but some of its pages "
         "are free\n"},
        {"pages marked used that no structure reaches",
         [&] { Poke(db, PageStart(0) + 41, {0x03}); }, // pages 8 and 9
         "page 9 (free-space map): marked used, but no structure reaches it\n"
         "header: LastUsedPage=8, but the highest used page is 9\n"},
        {"a wrong highest used page", [&] { PokeInt32(db, 34, 5); },
         "header: LastUsedPage=5, but the highest used page is 8\n"},
        {"a B-tree page of the wrong type",
         [&] {
             // A wrong type in the B-tree root is reported with the index code's own error text
             // rather than the checker's wording.
             Poke(db, PageStart(files.RecordPages) + 8, {7, 0});
         },
         "page 5 (table 'kvitems' record page index): Invalid page type. Possibly data is "
         "corrupted. Expected type 12, but found 7 - Native error: 20153\n"},
        {"a full extent marked partly free", [&] { Poke(db, PageStart(1) + 40, {0x01}); },
         "page 1 (free-space map): extent 0 (pages 0-7) is marked not full, but all its pages "
         "are used\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Truncating and rewriting the whole file also undoes damage that grew nothing but changed
        // the header or page 0.
        std::ofstream(db, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(intact.data()),
                   static_cast<std::streamsize>(intact.size()));
        c.damage();
        TZdbRun check = Run({"check", db});
        // Any finding makes check exit with 1.
        EXPECT_EQ(check.status, 1) << check.err;
        // The comparison is exact, so a case must produce its report lines and no others.
        EXPECT_EQ(check.out, c.report);
    }
}

TEST_F(ZdbCheck, SessionsListsTheSlotsOthersHoldAndTakesNone) {
    // With no session registered, only the connection limit is printed.
    TZdbRun none = Run({"sessions", db});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "max_connections: 6\n");

    TZDBDiskDatabaseData data(db, false, 6, {}, kPageSize, 8);
    TZDBSessionRegistration first, second;
    // Multi-user sessions take one slot each, 0 and 1 here, in order.
    first.MultiUser = second.MultiUser = true;
    data.RegisterSession(first);
    data.RegisterSession(second);
    TZdbRun two = Run({"sessions", db});
    EXPECT_EQ(two.out, "max_connections: 6\nslot 0: held\nslot 1: held\n");
    TZDBSessionRegistration third;
    third.MultiUser = true;
    data.RegisterSession(third);
    // Slot 2 still being the first free one shows that the zdb process, which ran between the
    // registrations, left no slot taken.
    EXPECT_EQ(third.ConnectionSlot, 2) << "the probe left every free slot free";
    for (TZDBSessionRegistration* s : {&first, &second, &third})
        data.UnregisterSession(*s);

    TZDBSessionRegistration single;
    // This single-user registration takes all six slots, so each appears as held.
    data.RegisterSession(single);
    TZdbRun all = Run({"sessions", db});
    EXPECT_EQ(all.out, "max_connections: 6\nslot 0: held\nslot 1: held\nslot 2: held\nslot 3: "
                       "held\nslot 4: held\nslot 5: held\n");
    data.UnregisterSession(single);
}
