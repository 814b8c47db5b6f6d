// bench_filter: a filter expression over the item table's rows (its shape without pictures),
// counting the rows that pass, against SQLite's SELECT count(*) ... WHERE with the same
// condition on an in-memory database. Neither side has an index on the filtered columns.
//   filter_equal    grafika = 'Art'
//   filter_like     LOWER(jmeno) LIKE '%mec%'
//   filter_between  cislo BETWEEN 1000 AND 2000 AND hex <> 'ff'
// Ours counts through the table layer as a filtered cursor does (the record bitmap of the
// cursor's filter expression, compiled from the text once), over a memory table as SQLite's
// rows are in memory. Times are thread CPU seconds (the machine is shared); the sides alternate,
// five runs each, and each reports its median.
#include "BenchReport.h"
#include "BenchSqlite.h"
#include "TableBench.h"

#include "engine/storage/MemoryDatabaseData.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/MemoryTableData.h"
#include "platform/text/UserLocale.h"
#include "sql/ExprFieldScope.h"
#include "sql/ScanFilter.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_filter: %s\n", what.c_str());
    std::exit(1);
}

struct TItem {
    int32_t Cislo;
    std::string Texts[7];     // hex, jmeno, skript, kategorie, podkategorie, grafika, typ
    std::string AnsiTexts[7]; // as stored
};

const char* const kColumns[] = {"cislo",     "hex",          "jmeno",   "skript",
                                "kategorie", "podkategorie", "grafika", "typ"};
const int32_t kSizes[] = {0, 8, 60, 60, 40, 40, 10, 5};

std::vector<TItem> MakeItems(int32_t count) {
    static const char* const words[] = {"Meč",   "mečík", "Štít",        "Luk",    "šíp",
                                        "Helma", "Sword", "Axe",         "Mace",   "Dagger",
                                        "ŽEZLO", "hůl",   "Mechanismus", "kamenec"};
    static const char* const kinds[] = {"Tile", "Art", "Gump"};
    static const char* const types[] = {".bmp", ".png", ".gif", ".jpg"};
    std::mt19937 random(42);
    std::vector<TItem> items(static_cast<size_t>(count));
    for (TItem& item : items) {
        item.Cislo = static_cast<int32_t>(random() % 65536);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", item.Cislo);
        item.Texts[0] = hex;
        item.Texts[1] = std::string(words[random() % 14]) + " " + words[random() % 14] + " " +
                        std::to_string(random() % 1000);
        item.Texts[2] = "script_" + std::to_string(random() % 5000);
        item.Texts[3] = "Kategorie " + std::to_string(random() % 20);
        item.Texts[4] = "Podkategorie " + std::to_string(random() % 50);
        item.Texts[5] = kinds[random() % 3];
        item.Texts[6] = types[random() % 4];
        for (int i = 0; i < 7; ++i)
            item.AnsiTexts[i] = TZDBVariant::FromString(item.Texts[i]).AsAnsiString();
    }
    return items;
}

class TOurs {
public:
    TOurs() {
        for (int i = 0; i < 8; ++i) {
            TZDBFieldDef& field = fields_.AddFieldDef();
            field.Name = kColumns[i];
            field.SetDataType(i == 0 ? aftInteger : aftString, kSizes[i]);
        }
        fields_.CalculateOffsets();
        table_ = std::make_unique<TTable>(ZDBMemoryTableDataFactory(), fields_, TZDBIndexDefs());
    }
    ~TOurs() { table_->Cursor().FilterExpression = nullptr; }

    void Insert(const std::vector<TItem>& items) {
        table_->InsertItems(items, &TItem::Cislo, &TItem::AnsiTexts);
    }

    // The filter is compiled once, as a cursor's SetFilter does; each count walks the table.
    void SetFilter(const std::string& text) {
        table_->Cursor().FilterExpression = nullptr;
        filter_ = std::make_unique<TZDBScanFilter>(std::make_unique<TZDBFieldDefsScope>(fields_));
        filter_->Expression().ParseFilter(filter_->Scope(), text, false, false);
        table_->Cursor().FilterExpression = filter_.get();
    }
    int64_t Count() {
        table_->Cursor().Bitmap.Invalidate();
        return table_->Table().GetRecordCount(table_->Cursor());
    }

private:
    TZDBFieldDefs fields_;
    using TTable = bench::TBuiltInTableBench<TZDBMemoryDatabaseData, TZDBMemoryTableData>;
    std::unique_ptr<TTable> table_;
    std::unique_ptr<TZDBScanFilter> filter_;
};

class TSqlite {
public:
    TSqlite() {
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK) Fail("sqlite3_open");
        bench::SqliteExec(db_,
                          "CREATE TABLE kvitems(cislo INTEGER, hex TEXT, jmeno TEXT, skript TEXT, "
                          "kategorie TEXT, podkategorie TEXT, grafika TEXT, typ TEXT)");
    }
    ~TSqlite() { sqlite3_close(db_); }

    void Insert(const std::vector<TItem>& items) {
        bench::SqliteInsertItems(db_, items, &TItem::Cislo, &TItem::Texts);
    }
    int64_t Count(const std::string& condition) {
        sqlite3_stmt* count =
            bench::SqlitePrepare(db_, "SELECT count(*) FROM kvitems WHERE " + condition);
        if (sqlite3_step(count) != SQLITE_ROW) Fail("count");
        const int64_t n = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        return n;
    }

private:
    sqlite3* db_ = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    const int32_t count = bench::Quick(argc, argv) ? 20000 : 1000000;
    SetUserLocale("cs_CZ");
    std::printf("rows: %d; SQLite %s on :memory:; ours: a memory table; both without indexes\n",
                count, sqlite3_libversion());
    const std::vector<TItem> items = MakeItems(count);
    {
        TOurs ours;
        TSqlite sqlite;
        ours.Insert(items);
        sqlite.Insert(items);
        const struct {
            const char* name;
            const char* ours;
            const char* sqlite;
        } workloads[] = {
            {"filter_equal", "grafika = 'Art'", "grafika = 'Art'"},
            // SQLite's lower() knows ASCII only: its LIKE, which ignores ASCII case, stands
            // for the same search here.
            {"filter_like", "LOWER(jmeno) LIKE '%mec%'", "lower(jmeno) LIKE '%mec%'"},
            {"filter_between", "cislo BETWEEN 1000 AND 2000 AND hex <> 'ff'",
             "cislo BETWEEN 1000 AND 2000 AND hex <> 'ff'"},
        };
        for (const auto& w : workloads) {
            ours.SetFilter(w.ours);
            constexpr int Runs = 5;
            std::vector<double> oursTimes, refTimes;
            int64_t a = 0, b = 0;
            for (int run = 0; run < Runs; ++run) {
                oursTimes.push_back(bench::ThreadTime([&] { a = ours.Count(); }));
                refTimes.push_back(bench::ThreadTime([&] { b = sqlite.Count(w.sqlite); }));
            }
            if (a != b)
                Fail(std::string(w.name) + ": the counts disagree (" + std::to_string(a) +
                     " against " + std::to_string(b) + ")");
            std::nth_element(oursTimes.begin(), oursTimes.begin() + Runs / 2, oursTimes.end());
            std::nth_element(refTimes.begin(), refTimes.begin() + Runs / 2, refTimes.end());
            std::printf("%s: %lld rows pass\n", w.name, static_cast<long long>(a));
            bench::Report(w.name, oursTimes[Runs / 2], refTimes[Runs / 2], "s");
        }
    }
    return 0;
}
