// The catalogue's own work on its item table against SQLite on the same items in the same run:
//   catalogue_import        every item appended with its picture in one transaction, commit
//                           included
//   catalogue_scan_ordered  every item in cislo order with its picture
//   catalogue_read_random   random reads of one item and its picture by id
//   catalogue_count_kind    counting the items of one kind (grafika)
//   catalogue_file_size     the database file's size against the raw picture bytes
//   commit_small            1,000 items appended one by one, each committed on its own
//                           (autocommit) through the table component: the cost of a commit
// Pictures are 5 to 50 KB. As in the sample catalogue, 18% of them are BMP-like (smooth areas,
// which deflate shrinks) and the rest stand for PNG, GIF and JPEG files (bytes that do not
// shrink). Ours goes through the item table's definition (TItemTable) and TItemCatalogue, which
// works as the catalogue's windows do: a connection and a table component (TZDBTable), items
// appended with their pictures through BLOB streams and found by id through Locate.
// SQLite gets the same durability (a commit is on disk when it returns: rollback journal,
// synchronous FULL), keeps a transaction's pages in memory (cache_spill off) and holds its file
// lock (locking_mode EXCLUSIVE) as ours does in single-user mode.
#include "BenchReport.h"
#include "BenchSqlite.h"
#include "CatalogueItems.h"

#include "client/ItemCatalogue.h"
#include "client/ItemValues.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// As many pages as the engine's page cache holds at most, so both sides read through the same
// amount of memory.
constexpr int kSqliteCachePages = 1000;

double Seconds(TClock::time_point since) {
    return std::chrono::duration<double>(TClock::now() - since).count();
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_catalogue: %s\n", what.c_str());
    std::exit(1);
}

// Item i without its picture: a one-item change whose cost is mostly its commit.
TItemRecord SmallItem(int i) {
    TItemRecord item = bench::MakeItem(i);
    item.HasPicture = false;
    item.Picture.clear();
    return item;
}

class TSqlite {
public:
    explicit TSqlite(const std::string& path) { db_ = bench::OpenSqlite(path, kSqliteCachePages); }
    ~TSqlite() { sqlite3_close(db_); }

    void Import(int count) { bench::SqliteImportItems(db_, count); }

    // Sum of picture sizes, so that neither side can skip the reads.
    int64_t ScanOrdered() {
        sqlite3_stmt* scan = Prepare("SELECT * FROM kvitems ORDER BY cislo");
        int64_t bytes = 0;
        TItemRecord item;
        while (sqlite3_step(scan) == SQLITE_ROW) {
            Read(scan, item);
            bytes += static_cast<int64_t>(item.Picture.size());
        }
        sqlite3_finalize(scan);
        return bytes;
    }

    int64_t ReadRandom(const std::vector<int32_t>& ids) {
        sqlite3_stmt* find = Prepare("SELECT * FROM kvitems WHERE id=?");
        int64_t bytes = 0;
        TItemRecord item;
        for (int32_t id : ids) {
            sqlite3_bind_int(find, 1, id);
            if (sqlite3_step(find) != SQLITE_ROW) Fail("an item was not found");
            Read(find, item);
            bytes += static_cast<int64_t>(item.Picture.size());
            sqlite3_reset(find);
        }
        sqlite3_finalize(find);
        return bytes;
    }

    // Items without pictures, each INSERT its own transaction.
    void CommitSmall(int first, int count) {
        bench::SqliteInsertItems(db_, first, count, SmallItem);
    }

    int64_t CountKind(const char* kind) {
        sqlite3_stmt* count = Prepare("SELECT COUNT(*) FROM kvitems WHERE grafika=?");
        sqlite3_bind_text(count, 1, kind, -1, SQLITE_STATIC);
        if (sqlite3_step(count) != SQLITE_ROW) Fail("count");
        const int64_t n = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        return n;
    }

private:
    static std::string Text(sqlite3_stmt* statement, int at) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, at));
        return text ? text : "";
    }
    // The same copies ours makes: every column, the picture's bytes included.
    static void Read(sqlite3_stmt* row, TItemRecord& item) {
        item.Id = sqlite3_column_int(row, 0);
        item.Cislo = sqlite3_column_int(row, 1);
        item.Jmeno = Text(row, 3);
        item.Script = Text(row, 4);
        item.Kategorie = Text(row, 5);
        item.Podkategorie = Text(row, 6);
        item.Grafika = Text(row, 7);
        item.Typ = Text(row, 8);
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, 9));
        item.Picture.assign(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(row, 9)));
    }
    void Exec(const std::string& sql) { bench::SqliteExec(db_, sql); }
    sqlite3_stmt* Prepare(const std::string& sql) { return bench::SqlitePrepare(db_, sql); }

    sqlite3* db_ = nullptr;
};

int64_t ScanOurs(TItemCatalogue& catalogue) {
    int64_t bytes = 0;
    catalogue.ForEach(TItemCatalogue::TOrder::Cislo, [&bytes](const TItemRecord& item) {
        bytes += static_cast<int64_t>(item.Picture.size());
    });
    return bytes;
}

int64_t ReadOurs(TItemCatalogue& catalogue, const std::vector<int32_t>& ids) {
    int64_t bytes = 0;
    TItemRecord item;
    for (int32_t id : ids) {
        if (!catalogue.Find(id, item)) Fail("an item was not found");
        bytes += static_cast<int64_t>(item.Picture.size());
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = bench::Quick(argc, argv);
    const int items = quick ? 500 : 20000;
    const int reads = quick ? 200 : 10000;
    const fs::path dir =
        fs::temp_directory_path() / ("bench_catalogue." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string ours = (dir / "orlivo.zdb").string();
    const std::string ref = (dir / "orlivo.sqlite").string();

    int64_t rawBytes = 0;
    for (int i = 0; i < items; ++i)
        rawBytes += static_cast<int64_t>(bench::MakeItem(i).Picture.size());
    std::vector<int32_t> ids;
    std::mt19937 random(20261216);
    for (int i = 0; i < reads; ++i)
        ids.push_back(static_cast<int32_t>(1 + random() % items));

    std::printf("catalogue: %d items, %.1f MB of pictures (5-50 KB, 18%% BMP-like), %d random "
                "reads; files in %s\n",
                items, rawBytes / 1e6, reads, dir.c_str());
    std::printf("durability: ours commits through its rollback journal with fdatasync; SQLite %s "
                "with journal_mode=DELETE, synchronous=FULL, cache_size=%d pages, locking_mode "
                "EXCLUSIVE\n",
                sqlite3_libversion(), kSqliteCachePages);

    bench::ReturnFreedMemory();
    auto start = TClock::now();
    bench::ImportItems(ours, items);
    const double importOurs = Seconds(start);
    TSqlite sqlite(ref);
    bench::ReturnFreedMemory();
    start = TClock::now();
    sqlite.Import(items);
    bench::Report("catalogue_import", importOurs, Seconds(start), "s");

    TItemCatalogue catalogue(ours);
    start = TClock::now();
    const int64_t scannedOurs = ScanOurs(catalogue);
    const double scanOurs = Seconds(start);
    start = TClock::now();
    const int64_t scannedRef = sqlite.ScanOrdered();
    const double scanRef = Seconds(start);
    if (scannedOurs != rawBytes || scannedRef != rawBytes) Fail("a scan missed picture bytes");
    bench::Report("catalogue_scan_ordered", scanOurs, scanRef, "s");

    start = TClock::now();
    const int64_t readOurs = ReadOurs(catalogue, ids);
    const double randomOurs = Seconds(start);
    start = TClock::now();
    const int64_t readRef = sqlite.ReadRandom(ids);
    const double randomRef = Seconds(start);
    if (readOurs != readRef) Fail("the random reads differ");
    bench::Report("catalogue_read_random", randomOurs, randomRef, "s");

    start = TClock::now();
    const int64_t tilesOurs = catalogue.CountKind("Tile");
    const double countOurs = Seconds(start);
    start = TClock::now();
    const int64_t tilesRef = sqlite.CountKind("Tile");
    const double countRef = Seconds(start);
    if (tilesOurs != tilesRef) Fail("the kind counts differ");
    bench::Report("catalogue_count_kind", countOurs, countRef, "s");

    const double sizeOurs = static_cast<double>(fs::file_size(ours)) / rawBytes;
    const double sizeRef = static_cast<double>(fs::file_size(ref)) / rawBytes;
    bench::Report("catalogue_file_size", sizeOurs, sizeRef, "x_raw_bytes");

    const int small = quick ? 100 : 1000;
    start = TClock::now();
    for (int i = items; i < items + small; ++i)
        catalogue.Append(SmallItem(i));
    const double smallOurs = Seconds(start);
    start = TClock::now();
    sqlite.CommitSmall(items, small);
    bench::Report("commit_small", smallOurs, Seconds(start), "s");

    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
