// bench_temp_tables: the tables of the built-in MEMORY and TEMP databases against SQLite's
// in-memory database and TEMP tables.
//   memory_insert        N rows of (INTEGER, STRING(40), FLOAT) appended to a memory table with
//                        an index on the integer, vs SQLite ":memory:" in one transaction with
//                        the same index
//   memory_ordered_read  every row read back through that index
//   temp_spill           2N rows of 200 bytes appended to a temporary table whose in-memory
//                        share is lowered to 64 MB (so it spills to its file), then read back in
//                        insertion order, vs a SQLite TEMP table with temp_store=FILE and
//                        temp.cache_size=-65536 (64 MB)
// Times are thread CPU seconds, kernel time included (the machine is shared; elapsed time would
// count other programs); each side runs three times, alternating, and reports its median.
#include "TableBench.h"

#include "engine/base/ZDBMemoryManager.h"
#include "engine/storage/MemoryDatabaseData.h"
#include "engine/storage/TemporaryDatabaseData.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/MemoryTableData.h"
#include "engine/tables/TemporaryTableData.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

// Each side runs three times, alternating with the other, and reports the median of three.
constexpr int kRuns = 3;
constexpr int32_t kSpillRowSize = 200;
// 64 MiB, the same amount as SQLite's temp.cache_size of -65536 KiB.
constexpr int64_t kSpillMemory = 64 * 1024 * 1024;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_temp_tables: %s\n", what.c_str());
    std::exit(1);
}

struct TRow {
    int32_t Number;
    std::string Name;
    double Value;
};

// size defaults to 0 for fixed-size types. The field is returned so a caller could set more of it.
TZDBFieldDef& AddField(TZDBFieldDefs& fields, const char* name, uint8_t type, int32_t size = 0) {
    TZDBFieldDef& field = fields.AddFieldDef();
    field.Name = name;
    field.SetDataType(type, size);
    return field;
}

// ---- memory_insert, memory_ordered_read ----

class TOursMemory {
public:
    // Fields and index are defined once. Each Insert builds a new table from them.
    TOursMemory() {
        AddField(fields_, "n", aftInteger);
        AddField(fields_, "name", aftString, 40);
        AddField(fields_, "v", aftFloat);
        fields_.CalculateOffsets();
        TZDBIndexDef& index = indexes_.AddIndexDef();
        index.Name = "ix_n";
        index.SetColumns({"n"}, {"ASC"}, {"CASE"});
    }
    double Insert(const std::vector<TRow>& rows) {
        // The previous table is destroyed and the freed memory returned outside the timed span.
        // The time then counts creating the table, just as SQLite's time counts opening the
        // database and creating its table.
        table_.reset();
        bench::ReturnFreedMemory();
        const double start = bench::ThreadSeconds();
        table_ = std::make_unique<TTable>(ZDBMemoryTableDataFactory(), fields_, indexes_);
        const TZDBFieldDefs& fields = table_->Fields();
        uint8_t* buffer = table_->Buffer();
        for (const TRow& row : rows) {
            // The buffer is zeroed before each row so no bytes of the previous row stay in the
            // record.
            std::memset(buffer, 0, fields.MemoryRecordSize());
            SetFieldData(0, fields, &row.Number, buffer);
            SetFieldData(1, fields, row.Name.c_str(), buffer);
            SetFieldData(2, fields, &row.Value, buffer);
            table_->Insert();
        }
        return bench::ThreadSeconds() - start;
    }
    // Reads through ix_n. The random numbers may repeat, so only a fall (number < previous) fails
    // the order check. sum is compared with SQLite's sum in main.
    double OrderedRead(int64_t& sum) {
        const double start = bench::ThreadSeconds();
        int32_t number = 0;
        int32_t previous = -1;
        table_->ReadAll(table_->IndexID("ix_n"), [&](const uint8_t* record) {
            // const_cast only because GetFieldData takes a non-const pointer. The record is only
            // read.
            GetFieldData(0, table_->Fields(), &number, const_cast<uint8_t*>(record));
            if (number < previous) Fail("not in index order");
            previous = number;
            sum += number;
        });
        return bench::ThreadSeconds() - start;
    }

private:
    using TTable = bench::TBuiltInTableBench<TZDBMemoryDatabaseData, TZDBMemoryTableData>;
    TZDBFieldDefs fields_;
    TZDBIndexDefs indexes_;
    std::unique_ptr<TTable> table_;
};

// Each Insert opens a new ":memory:" database, dropping the one from the previous run. OrderedRead
// then reads that database.
class TSqliteMemory {
public:
    ~TSqliteMemory() { Close(); }
    double Insert(const std::vector<TRow>& rows) {
        Close();
        bench::ReturnFreedMemory();
        const double start = bench::ThreadSeconds();
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK) Fail("sqlite3_open");
        bench::SqliteExec(db_, "CREATE TABLE t(n INTEGER, name TEXT, v REAL)");
        bench::SqliteExec(db_, "CREATE INDEX ix_n ON t(n)");
        bench::SqliteExec(db_, "BEGIN");
        sqlite3_stmt* insert = bench::SqlitePrepare(db_, "INSERT INTO t VALUES(?,?,?)");
        for (const TRow& row : rows) {
            sqlite3_bind_int(insert, 1, row.Number);
            // SQLITE_STATIC lets SQLite use the row's string without copying it. The string stays
            // alive through the step.
            sqlite3_bind_text(insert, 2, row.Name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 3, row.Value);
            if (sqlite3_step(insert) != SQLITE_DONE) Fail("insert");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        bench::SqliteExec(db_, "COMMIT");
        return bench::ThreadSeconds() - start;
    }
    double OrderedRead(int64_t& sum) {
        const double start = bench::ThreadSeconds();
        sqlite3_stmt* read = bench::SqlitePrepare(db_, "SELECT n, name, v FROM t ORDER BY n");
        while (sqlite3_step(read) == SQLITE_ROW) {
            sum += sqlite3_column_int(read, 0);
            // The name and value are fetched and discarded so every column of each row is read.
            sqlite3_column_text(read, 1);
            sqlite3_column_double(read, 2);
        }
        sqlite3_finalize(read);
        return bench::ThreadSeconds() - start;
    }

private:
    void Close() {
        // db_ is set to null after closing, so the destructor after a last Insert, or a Close with
        // nothing open, does nothing more.
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }
    sqlite3* db_ = nullptr;
};

// ---- temp_spill ----

std::string SpillRow(int64_t i) {
    // 199 copies of one letter picked by i % 26: i = 27 gives 'b'.
    std::string row(kSpillRowSize - 1, 'a' + static_cast<char>(i % 26));
    // The first eight bytes hold i and may contain zeros. The payload is taken from offset 8, so
    // it is 191 characters ('x' then 190 letters). That matches the field size 200 - 8 - 1, and
    // its first byte is always 'x' on both sides.
    std::memcpy(row.data(), &i, sizeof i);
    row[8] = 'x'; // no zero byte inside the text
    return row;
}

double OursSpill(int64_t rows, int64_t& check) {
    bench::ReturnFreedMemory();
    // Lowers the in-memory share of temporary tables before the table exists, so the rows spill to
    // its file. It is set back to 0 after the timing.
    TZDBMemoryManager::Instance().SetTemporaryMemory(kSpillMemory);
    const double start = bench::ThreadSeconds();
    {
        TZDBFieldDefs fields;
        AddField(fields, "n", aftLargeint);
        AddField(fields, "payload", aftString, kSpillRowSize - 8 - 1);
        fields.CalculateOffsets();
        bench::TBuiltInTableBench<TZDBTemporaryDatabaseData, TZDBTemporaryTableData> table(
            ZDBTemporaryTableDataFactory(), fields, TZDBIndexDefs());
        uint8_t* buffer = table.Buffer();
        std::string payload;
        for (int64_t i = 0; i < rows; ++i) {
            payload = SpillRow(i);
            std::memset(buffer, 0, fields.MemoryRecordSize());
            SetFieldData(0, fields, &i, buffer);
            SetFieldData(1, fields, payload.c_str() + 8, buffer);
            table.Insert();
        }
        int64_t expected = 0;
        int64_t number = 0;
        // Index -1 reads in insertion order. Each number must be the next expected one.
        table.ReadAll(-1, [&](const uint8_t* record) {
            GetFieldData(0, fields, &number, const_cast<uint8_t*>(record));
            if (number != expected++) Fail("not in insertion order");
            // Adds the number and the payload's first byte, 'x', matching SQLite's check value.
            check += number + record[fields.GetFieldDef(1).MemoryOffset];
        });
        // A read that stopped early would pass the order check, so the count is checked too.
        if (expected != rows) Fail("rows missing");
    }
    const double seconds = bench::ThreadSeconds() - start;
    TZDBMemoryManager::Instance().SetTemporaryMemory(0);
    return seconds;
}

double SqliteSpill(int64_t rows, int64_t& check) {
    bench::ReturnFreedMemory();
    const double start = bench::ThreadSeconds();
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) Fail("sqlite3_open");
    // The main database is ":memory:", but temp_store=FILE puts TEMP tables in a file. A negative
    // cache_size is in KiB: -65536 is 64 MiB.
    bench::SqliteExec(db, "PRAGMA temp_store=FILE");
    bench::SqliteExec(db, "PRAGMA temp.cache_size=-65536");
    bench::SqliteExec(db, "CREATE TEMP TABLE t(n INTEGER, payload TEXT)");
    bench::SqliteExec(db, "BEGIN");
    sqlite3_stmt* insert = bench::SqlitePrepare(db, "INSERT INTO temp.t VALUES(?,?)");
    std::string payload;
    for (int64_t i = 0; i < rows; ++i) {
        payload = SpillRow(i);
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_text(insert, 2, payload.c_str() + 8, -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) Fail("insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    bench::SqliteExec(db, "COMMIT");
    // In a new table with no deletes, rowids grow with each insert, so this is insertion order.
    sqlite3_stmt* read = bench::SqlitePrepare(db, "SELECT n, payload FROM temp.t ORDER BY rowid");
    int64_t expected = 0;
    while (sqlite3_step(read) == SQLITE_ROW) {
        const int64_t number = sqlite3_column_int64(read, 0);
        if (number != expected++) Fail("not in insertion order");
        check += number + sqlite3_column_text(read, 1)[0];
    }
    sqlite3_finalize(read);
    sqlite3_close(db);
    if (expected != rows) Fail("rows missing");
    return bench::ThreadSeconds() - start;
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = bench::Quick(argc, argv);
    const int32_t count = quick ? 20000 : 1000000;
    const int64_t spillRows = quick ? 40000 : 2000000;
    std::printf("SQLite %s; memory_*: %d rows, SQLite \":memory:\" in one transaction; "
                "temp_spill: %lld rows of %d bytes, ours with 64 MB in memory, SQLite "
                "temp_store=FILE, temp.cache_size=-65536\n",
                sqlite3_libversion(), count, static_cast<long long>(spillRows), kSpillRowSize);
    std::printf("thread CPU seconds, median of %d runs per side, sides alternating\n", kRuns);

    std::mt19937 random(42);
    std::vector<TRow> rows(static_cast<size_t>(count));
    for (TRow& row : rows) {
        // Numbers below 100,000,000 may repeat, which the ordered read allows.
        row.Number = static_cast<int32_t>(random() % 100000000u);
        row.Name = "item " + std::to_string(random() % 1000000u) + " of the catalogue";
        row.Value = static_cast<double>(random()) / 7.0;
    }

    TOursMemory ours;
    TSqliteMemory sqlite;
    std::vector<double> oursInsert, refInsert, oursRead, refRead;
    for (int run = 0; run < kRuns; ++run) {
        int64_t a = 0, b = 0;
        // The side that goes first alternates, so neither always runs on the heap the other has
        // just used.
        const bool oursFirst = run % 2 == 0;
        for (int side = 0; side < 2; ++side)
            if ((side == 0) == oursFirst) {
                oursInsert.push_back(ours.Insert(rows));
                oursRead.push_back(ours.OrderedRead(a));
            } else {
                refInsert.push_back(sqlite.Insert(rows));
                refRead.push_back(sqlite.OrderedRead(b));
            }
        // Equal sums show both sides read back the same numbers.
        if (a != b) Fail("the ordered reads disagree");
    }
    bench::Report("memory_insert", bench::Median(oursInsert), bench::Median(refInsert), "s");
    bench::Report("memory_ordered_read", bench::Median(oursRead), bench::Median(refRead), "s");

    std::vector<double> oursSpill, refSpill;
    for (int run = 0; run < kRuns; ++run) {
        int64_t a = 0, b = 0;
        // The same alternation for the spill runs: ours first on even runs and SQLite first on odd
        // ones.
        if (run % 2 == 0) {
            oursSpill.push_back(OursSpill(spillRows, a));
            refSpill.push_back(SqliteSpill(spillRows, b));
        } else {
            refSpill.push_back(SqliteSpill(spillRows, b));
            oursSpill.push_back(OursSpill(spillRows, a));
        }
        if (a != b) Fail("the spilled reads disagree");
    }
    bench::Report("temp_spill", bench::Median(oursSpill), bench::Median(refSpill), "s");
    return 0;
}
