// bench_table: a disk table of item-like records (an integer and six short strings) against an
// SQLite table of the same columns.
//   table_insert         N records inserted in one transaction, commit included
//   table_scan           every record read in physical order (median of five runs)
//   table_scan_filtered  every record whose first string starts with 'a' (no index on it)
//   table_lookup         N random lookups by the integer through an index
// SQLite runs with journal_mode DELETE and synchronous FULL and a page cache of as many pages as
// ours holds (as in the other benchmarks: a scan then reads through the same memory on both
// sides). Times are thread CPU seconds (the machine is shared; elapsed time would count other
// programs).
#include "BenchReport.h"
#include "BenchSqlite.h"
#include "TableBench.h"

#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldData.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Prints the message to standard error with the program's name and exits with status 1, so a run
// whose two sides disagree or lose a key never goes on to report a time.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_table: %s\n", what.c_str());
    std::exit(1);
}

// A random lowercase word of 8 to 23 letters: random() % 16 gives 0 to 15, so a draw of 5 makes 13
// letters. Every word fits the 30-character string fields. The words depend on the order of calls
// on the shared generator, which main seeds with 42, so each run gets the same data.
std::string Text(std::mt19937& random) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    std::string text(8 + random() % 16, ' ');
    for (char& c : text)
        c = letters[random() % 26];
    return text;
}

// One record: Number fills the integer column and the six texts fill the string columns in order.
// Both insert helpers take them through these member pointers.
struct TItem {
    int32_t Number;
    std::string Texts[6];
};

class TOurs {
public:
    explicit TOurs(const std::string& path) {
        const char* names[] = {"cislo",        "jmeno",   "skript", "kategorie",
                               "podkategorie", "grafika", "typ"};
        for (int i = 0; i < 7; ++i) {
            TZDBFieldDef& field = fields_.AddFieldDef();
            field.Name = names[i];
            // Only field 0, cislo, is an integer (size 0). The other six are strings of 30
            // characters.
            field.SetDataType(i == 0 ? aftInteger : aftString, i == 0 ? 0 : 30);
        }
        // Offsets are computed once all seven fields exist. Scan reads field 1's MemoryOffset from
        // them, and Get/SetFieldData place values by them.
        fields_.CalculateOffsets();
        TZDBIndexDefs indexes;
        TZDBIndexDef& index = indexes.AddIndexDef();
        index.Name = "ix_cislo";
        index.SetColumns({"cislo"}, {"ASC"}, {"CASE"});
        table_ = std::make_unique<bench::TDiskTableBench>(path, fields_, indexes);
        // The index's ObjectID is found once here, so Lookup only assigns it to the cursor instead
        // of searching by name on each call.
        indexID_ = table_->Table->IndexManager().Indexes().FindIndex("ix_cislo")->ObjectID;
    }
    int32_t CacheCapacity() const { return table_->CacheCapacity(); }

    void Insert(const std::vector<TItem>& items) {
        table_->InsertItems(fields_, items, &TItem::Number, &TItem::Texts);
    }
    int64_t Scan(bool filtered) {
        const int32_t offset = fields_.GetFieldDef(1).MemoryOffset;
        TZDBTableCursor& cursor = table_->Cursor;
        // IndexID -1 reads in physical order. BeforeFirst and AfterLast reset the shared cursor so
        // every scan starts at the first record, whatever an earlier call left.
        cursor.IndexID = -1;
        cursor.Filter = nullptr;
        if (filtered)
            cursor.Filter = [offset](const uint8_t* record) { return record[offset] == 'a'; };
        cursor.BeforeFirst = true;
        cursor.AfterLast = false;
        int64_t sum = 0;
        int32_t number = 0;
        while (table_->Table->GetRecord(cursor, grmNext) == grrFound) {
            GetFieldData(0, fields_, &number, table_->Buffer.data());
            // The sum of cislo over the records read is compared with SQLite's sum in main.
            sum += number;
        }
        // The filter is cleared so it does not stay on the shared cursor for later calls.
        cursor.Filter = nullptr;
        return sum;
    }
    int64_t Lookup(const std::vector<int32_t>& numbers) {
        TZDBTableCursor& cursor = table_->Cursor;
        cursor.IndexID = indexID_;
        // The key is a zeroed buffer of record size with only field 0 set. The bound uses one
        // column and compares it for equality.
        std::vector<uint8_t> key(table_->Buffer.size(), 0);
        int64_t found = 0;
        for (int32_t number : numbers) {
            SetFieldData(0, fields_, &number, key.data());
            TZDBRangeBound bound{key.data(), 1, false, soEqual};
            if (!table_->Table->FindKey(cursor, bound)) Fail("a present key was not found");
            // Page numbers are summed only so the result of each search is used. This sum is never
            // compared with SQLite's sum of rowids.
            found += cursor.RecordID.PageNo;
        }
        return found;
    }

private:
    TZDBFieldDefs fields_;
    std::unique_ptr<bench::TDiskTableBench> table_;
    int32_t indexID_ = -1;
};

class TSqlite {
public:
    TSqlite(const std::string& path, int32_t cachePages) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail("sqlite3_open");
        Exec("PRAGMA journal_mode=DELETE");
        Exec("PRAGMA synchronous=FULL");
        // A positive cache_size counts pages, so SQLite holds as many pages as our cache.
        Exec("PRAGMA cache_size=" + std::to_string(cachePages));
        Exec("CREATE TABLE kvitems(cislo INTEGER, jmeno TEXT, skript TEXT, kategorie TEXT, "
             "podkategorie TEXT, grafika TEXT, typ TEXT)");
        // The index exists before the insert, so both sides pay for index upkeep in table_insert.
        Exec("CREATE INDEX ix_cislo ON kvitems(cislo)");
    }
    ~TSqlite() { sqlite3_close(db_); }

    void Insert(const std::vector<TItem>& items) {
        bench::SqliteInsertItems(db_, items, &TItem::Number, &TItem::Texts);
    }
    int64_t Scan(bool filtered) {
        sqlite3_stmt* scan = Prepare(filtered ? "SELECT cislo FROM kvitems WHERE jmeno LIKE 'a%'"
                                              : "SELECT cislo FROM kvitems");
        int64_t sum = 0;
        while (sqlite3_step(scan) == SQLITE_ROW)
            sum += sqlite3_column_int(scan, 0);
        sqlite3_finalize(scan);
        return sum;
    }
    int64_t Lookup(const std::vector<int32_t>& numbers) {
        // Prepared once. Each number is bound, stepped and reset so the statement can run again
        // with the next value.
        sqlite3_stmt* find = Prepare("SELECT rowid FROM kvitems WHERE cislo=?");
        int64_t found = 0;
        for (int32_t number : numbers) {
            sqlite3_bind_int(find, 1, number);
            if (sqlite3_step(find) != SQLITE_ROW) Fail("a present key was not found");
            found += sqlite3_column_int64(find, 0);
            sqlite3_reset(find);
        }
        sqlite3_finalize(find);
        return found;
    }

private:
    void Exec(const std::string& sql) { bench::SqliteExec(db_, sql); }
    sqlite3_stmt* Prepare(const std::string& sql) { return bench::SqlitePrepare(db_, sql); }

    sqlite3* db_ = nullptr;
};

// A scan takes milliseconds: one run says more about the machine than about the scan. The two
// sides alternate, five runs each, and each reports its median.
template <typename TOurs, typename TRef> void ReportScans(const char* name, TOurs ours, TRef ref) {
    // An odd count, so the median is a real run: the middle one, index 2 of 5.
    constexpr int Runs = 5;
    std::vector<double> oursTimes, refTimes;
    for (int run = 0; run < Runs; ++run) {
        oursTimes.push_back(bench::ThreadTime(ours));
        refTimes.push_back(bench::ThreadTime(ref));
    }
    const auto median = [](std::vector<double>& times) {
        // nth_element only puts the middle value in place, which is all the median needs.
        std::nth_element(times.begin(), times.begin() + Runs / 2, times.end());
        return times[Runs / 2];
    };
    bench::Report(name, median(oursTimes), median(refTimes), "s");
}

} // namespace

int main(int argc, char** argv) {
    const int32_t count = bench::Quick(argc, argv) ? 2000 : 100000;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_table_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::printf("records: %d; SQLite %s, journal_mode DELETE, synchronous FULL; ours commits "
                "with a flush\n",
                count, sqlite3_libversion());
    std::mt19937 random(42);
    std::vector<TItem> items(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Numbers run 1 to count with no repeats, so every lookup finds exactly one record.
        items[static_cast<size_t>(i)].Number = i + 1;
        for (std::string& text : items[static_cast<size_t>(i)].Texts)
            text = Text(random);
    }
    std::vector<int32_t> lookups(static_cast<size_t>(count));
    for (int32_t& number : lookups)
        number = static_cast<int32_t>(random() % static_cast<uint32_t>(count)) + 1;
    {
        // Both tables live inside this block, so their destructors close the files before
        // remove_all deletes the folder.
        TOurs ours((folder / "ours.zdb").string());
        TSqlite sqlite((folder / "ref.sqlite").string(), ours.CacheCapacity());
        std::printf("page cache: %d pages on both sides\n", ours.CacheCapacity());
        bench::Report("table_insert", bench::ThreadTime([&] { ours.Insert(items); }),
                      bench::ThreadTime([&] { sqlite.Insert(items); }), "s");
        int64_t a = 0, b = 0;
        ReportScans(
            "table_scan", [&] { a = ours.Scan(false); }, [&] { b = sqlite.Scan(false); });
        // Equal sums show both sides read the same records.
        if (a != b) Fail("the scans disagree");
        ReportScans(
            "table_scan_filtered", [&] { a = ours.Scan(true); }, [&] { b = sqlite.Scan(true); });
        if (a != b) Fail("the filtered scans disagree");
        bench::Report("table_lookup", bench::ThreadTime([&] { ours.Lookup(lookups); }),
                      bench::ThreadTime([&] { sqlite.Lookup(lookups); }), "s");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
