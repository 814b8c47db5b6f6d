// SQL queries of the catalogue against SQLite on the same items in the same run. Each workload
// runs the same SQL text on both sides, steps the result to its end reading cislo and hex of
// every row (the grid's columns) and every column of the first row, its picture included, and
// takes the row count:
//   sql_list_all      SELECT * FROM kvitems ORDER BY cislo
//   sql_list_kind     ... WHERE grafika = 'Art' ORDER BY cislo
//   sql_name_search   ... WHERE LOWER(jmeno) LIKE :p ORDER BY cislo
//   sql_point         SELECT * FROM kvitems WHERE id = :id, 10,000 times with a random id
// and on two tables of 100,000 rows without pictures, a (k, g, v) and b (k, w), each indexed
// on k, reading the first two columns of every row:
//   sql_group         SELECT g, COUNT(*), SUM(v) FROM a GROUP BY g
//   sql_join          SELECT a.k, b.w FROM a JOIN b ON a.k = b.k
//   sql_union         SELECT k FROM a UNION SELECT k FROM b
//   sql_distinct      SELECT DISTINCT g FROM a
// SQLite prepares each statement once and binds new values; ours runs each text through a SQL
// processor as the query component does, on a read-only result (the catalogue's). Both sides run
// in turns, several times; the medians are reported.
#include "BenchReport.h"
#include "BenchSqlite.h"
#include "CatalogueItems.h"

#include "client/AdvFieldDefs.h"
#include "client/AdvIndexDefs.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/ItemCatalogue.h"
#include "client/Table.h"
#include "engine/tables/DataTypes.h"
#include "platform/db/Field.h"
#include "sql/SQLProcessor.h"
#include "sql/SQLQueryContext.h"

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSqliteCachePages = 1000;
constexpr const char* kConnection = "benchsql";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_sql: %s\n", what.c_str());
    std::exit(1);
}

// What a side read of a result: enough that neither side can skip work, and equal on both.
struct TTally {
    int64_t Rows = 0;
    // The text lengths of the columns read in every row, then of the first row's columns.
    int64_t Sum = 0;
    int64_t PictureBytes = 0;

    friend bool operator==(const TTally&, const TTally&) = default;
};

// Row i of the tables without pictures.
struct TPlainRow {
    int32_t AK, V, BK;
    std::string G, W;
};

TPlainRow PlainRow(int i, int rows) {
    return {i, i % 1000, static_cast<int32_t>((int64_t{i} * 7) % rows),
            "g" + std::to_string(i * 31 % 100), "w" + std::to_string(i)};
}

// A bound value: an integer or a text.
struct TParam {
    std::string Name;
    bool IsText = false;
    int32_t Integer = 0;
    std::string Text;
};

struct TWorkload {
    std::string Name;
    std::string Sql;
    // The parameters of each execution (one execution when empty).
    std::vector<std::vector<TParam>> Executions;
    // The columns read in every row; whether every column of the first row is read as well
    // (only where both sides give their rows in the same order).
    std::vector<int> Columns{1, 2};
    bool FirstRow = true;
};

class TSqliteSide {
public:
    explicit TSqliteSide(const std::string& path) {
        db_ = bench::OpenSqlite(path, kSqliteCachePages);
    }
    ~TSqliteSide() {
        for (auto& [sql, statement] : prepared_)
            sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    void Import(int count) { bench::SqliteImportItems(db_, count); }

    void CreatePlainTables(int rows) {
        bench::SqliteExec(db_, "CREATE TABLE a(k INTEGER, v INTEGER, g TEXT)");
        bench::SqliteExec(db_, "CREATE INDEX ak ON a(k)");
        bench::SqliteExec(db_, "CREATE TABLE b(k INTEGER, w TEXT)");
        bench::SqliteExec(db_, "CREATE INDEX bk ON b(k)");
        bench::SqliteExec(db_, "BEGIN");
        sqlite3_stmt* a = bench::SqlitePrepare(db_, "INSERT INTO a(k, g, v) VALUES(?,?,?)");
        sqlite3_stmt* b = bench::SqlitePrepare(db_, "INSERT INTO b VALUES(?,?)");
        for (int i = 0; i < rows; ++i) {
            const TPlainRow row = PlainRow(i, rows);
            sqlite3_bind_int(a, 1, row.AK);
            sqlite3_bind_text(a, 2, row.G.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(a, 3, row.V);
            sqlite3_bind_int(b, 1, row.BK);
            sqlite3_bind_text(b, 2, row.W.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(a) != SQLITE_DONE || sqlite3_step(b) != SQLITE_DONE)
                Fail("SQLite insert");
            sqlite3_reset(a);
            sqlite3_reset(b);
        }
        sqlite3_finalize(a);
        sqlite3_finalize(b);
        bench::SqliteExec(db_, "COMMIT");
    }

    TTally Run(const TWorkload& workload, const std::vector<TParam>& params) {
        sqlite3_stmt* statement = Prepared(workload.Sql);
        for (const TParam& param : params) {
            const int at = sqlite3_bind_parameter_index(statement, (":" + param.Name).c_str());
            if (param.IsText)
                sqlite3_bind_text(statement, at, param.Text.c_str(),
                                  static_cast<int>(param.Text.size()), SQLITE_STATIC);
            else
                sqlite3_bind_int(statement, at, param.Integer);
        }
        TTally tally;
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c : workload.Columns)
                tally.Sum += sqlite3_column_bytes(statement, c);
            if (tally.Rows++ != 0 || !workload.FirstRow) continue;
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_BLOB)
                    tally.PictureBytes += sqlite3_column_bytes(statement, c);
                else
                    tally.Sum += sqlite3_column_bytes(statement, c);
            }
        }
        sqlite3_reset(statement);
        return tally;
    }

private:
    sqlite3_stmt* Prepared(const std::string& sql) {
        for (auto& [text, statement] : prepared_)
            if (text == sql) return statement;
        prepared_.emplace_back(sql, bench::SqlitePrepare(db_, sql));
        return prepared_.back().second;
    }

    sqlite3* db_ = nullptr;
    std::vector<std::pair<std::string, sqlite3_stmt*>> prepared_;
};

class TOurSide {
public:
    explicit TOurSide(const std::string& path) {
        database_ = new TZDBDatabase(&owner_);
        database_->SetDatabaseName(kConnection);
        database_->SetDatabaseFileName(path);
        database_->SetExclusive(true);
        database_->SetKeepConnection(true);
        database_->Open();
    }

    void CreatePlainTables(int rows) {
        auto table = [&](const char* name, const std::vector<std::pair<const char*, int>>& strings,
                         const std::vector<const char*>& integers) {
            auto made = std::make_unique<TZDBTable>(&owner_);
            made->SetDatabaseName(kConnection);
            made->SetTableName(name);
            TZDBAdvFieldDefs& fields = made->AdvFieldDefs();
            for (const char* integer : integers)
                fields.Add(integer).EngineType = aftInteger;
            for (const auto& [text, size] : strings) {
                TZDBAdvFieldDef& field = fields.Add(text);
                field.EngineType = aftString;
                field.Size = size;
            }
            made->AdvIndexDefs().Add(std::string(name) + "k", "k", 0);
            made->CreateTable();
            made->Open();
            return made;
        };
        std::unique_ptr<TZDBTable> a = table("a", {{"g", 10}}, {"k", "v"});
        std::unique_ptr<TZDBTable> b = table("b", {{"w", 20}}, {"k"});
        TField* ak = a->FieldByName("k");
        TField* ag = a->FieldByName("g");
        TField* av = a->FieldByName("v");
        TField* bk = b->FieldByName("k");
        TField* bw = b->FieldByName("w");
        database_->StartTransaction();
        for (int i = 0; i < rows; ++i) {
            const TPlainRow row = PlainRow(i, rows);
            a->Append();
            ak->SetAsInteger(row.AK);
            ag->SetAsString(row.G);
            av->SetAsInteger(row.V);
            a->Post();
            b->Append();
            bk->SetAsInteger(row.BK);
            bw->SetAsString(row.W);
            b->Post();
        }
        database_->Commit(true);
    }

    TTally Run(const TWorkload& workload, const std::vector<TParam>& params) {
        TZDBLocalSQLProcessor processor(&query_);
        processor.SetSQLText(workload.Sql);
        for (const TParam& value : params) {
            TZDBSQLParam& param = processor.Params().AddParam();
            param.Name = value.Name;
            if (value.IsText)
                param.SetAsString(value.Text);
            else
                param.SetAsInteger(value.Integer);
        }
        processor.Execute();
        TZDBTable* table = processor.ResultTable();
        if (!table) Fail("a query gave no result");
        std::vector<TField*> read;
        for (int c : workload.Columns)
            read.push_back(table->Fields(c));
        TTally tally;
        for (table->First(); !table->Eof(); table->Next()) {
            for (TField* field : read)
                tally.Sum += field->IsNull() ? 0 : static_cast<int64_t>(field->AsString().size());
            if (tally.Rows++ == 0 && workload.FirstRow) ReadFirstRow(*table, tally);
        }
        return tally;
    }

private:
    class TQuery : public IZDBSQLQueryContext {
    public:
        std::string SessionName() const override { return {}; }
        std::string DatabaseName() const override { return kConnection; }
    };

    static void ReadFirstRow(TZDBTable& table, TTally& tally) {
        for (int i = 0; i < table.FieldCount(); ++i) {
            TField& field = *table.Fields(i);
            if (field.IsBlob()) {
                if (field.IsNull()) continue;
                std::unique_ptr<TStream> stream = table.CreateBlobStream(&field, bmRead);
                std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
                stream->SetPosition(0);
                if (stream->Read(bytes.data(), static_cast<int32_t>(bytes.size())) !=
                    static_cast<int32_t>(bytes.size()))
                    Fail("a picture was read short");
                tally.PictureBytes += static_cast<int64_t>(bytes.size());
            } else {
                tally.Sum += static_cast<int64_t>(field.IsNull() ? 0 : field.AsString().size());
            }
        }
    }

    std::unique_ptr<TZDBEngine> engine_ =
        TZDBEngine::Started() ? nullptr : std::make_unique<TZDBEngine>();
    TComponent owner_;
    TZDBDatabase* database_ = nullptr;
    TQuery query_;
};

// One side's time for a workload; the tallies of its executions summed.
template <typename TSide> double Time(TSide& side, const TWorkload& workload, TTally& total) {
    total = {};
    const std::vector<std::vector<TParam>> once{{}};
    const auto& executions = workload.Executions.empty() ? once : workload.Executions;
    const auto start = bench::TClock::now();
    for (const auto& params : executions) {
        const TTally tally = side.Run(workload, params);
        total.Rows += tally.Rows;
        total.Sum += tally.Sum;
        total.PictureBytes += tally.PictureBytes;
    }
    return bench::Seconds(start);
}

} // namespace

static int Main(int argc, char** argv) {
    const bool quick = bench::Quick(argc, argv);
    const int items = quick ? 500 : 20000;
    const int points = quick ? 200 : 10000;
    const int rounds = quick ? 1 : 5;
    const int plainRows = quick ? 2000 : 100000;
    bench::TBenchFolder folder("bench_sql");
    const std::string oursPath = folder.File("orlivo.zdb");
    const std::string refPath = folder.File("orlivo.sqlite");

    std::printf("catalogue: %d items with pictures of 5-50 KB; %d point queries; tables a and b "
                "of %d rows; medians of %d rounds, sides in turns\n",
                items, points, plainRows, rounds);
    std::printf("SQLite %s: journal_mode=DELETE, synchronous=FULL, cache_size=%d pages, "
                "locking_mode EXCLUSIVE, statements prepared once\n",
                sqlite3_libversion(), kSqliteCachePages);
    bench::ImportItems(oursPath, items);
    TSqliteSide ref(refPath);
    ref.Import(items);
    TOurSide ours(oursPath);
    ref.CreatePlainTables(plainRows);
    ours.CreatePlainTables(plainRows);

    std::mt19937 random(20261217);
    TWorkload point{"sql_point", "SELECT * FROM kvitems WHERE id = :id", {}};
    for (int i = 0; i < points; ++i)
        point.Executions.push_back({{"id", false, static_cast<int32_t>(1 + random() % items), {}}});
    const std::vector<TWorkload> workloads{
        {"sql_list_all", "SELECT * FROM kvitems ORDER BY cislo", {}},
        {"sql_list_kind", "SELECT * FROM kvitems WHERE grafika = 'Art' ORDER BY cislo", {}},
        {"sql_name_search",
         "SELECT * FROM kvitems WHERE LOWER(jmeno) LIKE :p ORDER BY cislo",
         {{{"p", true, 0, "%slo 1%"}}}},
        point,
        {"sql_group", "SELECT g, COUNT(*), SUM(v) FROM a GROUP BY g", {}, {0, 1}, true},
        {"sql_join", "SELECT a.k, b.w FROM a JOIN b ON a.k = b.k", {}, {0, 1}, false},
        {"sql_union", "SELECT k FROM a UNION SELECT k FROM b", {}, {0}, false},
        {"sql_distinct", "SELECT DISTINCT g FROM a", {}, {0}, false},
    };
    for (const TWorkload& workload : workloads) {
        std::vector<double> oursTimes, refTimes;
        TTally oursTally, refTally;
        for (int round = 0; round < rounds; ++round) {
            // Alternate which side goes first.
            if (round % 2 == 0) {
                oursTimes.push_back(Time(ours, workload, oursTally));
                refTimes.push_back(Time(ref, workload, refTally));
            } else {
                refTimes.push_back(Time(ref, workload, refTally));
                oursTimes.push_back(Time(ours, workload, oursTally));
            }
            if (!(oursTally == refTally))
                Fail(workload.Name + ": the sides read different results (rows " +
                     std::to_string(oursTally.Rows) + " vs " + std::to_string(refTally.Rows) +
                     ", sums " + std::to_string(oursTally.Sum) + " vs " +
                     std::to_string(refTally.Sum) + ", picture bytes " +
                     std::to_string(oursTally.PictureBytes) + " vs " +
                     std::to_string(refTally.PictureBytes) + ")");
        }
        std::printf("%s: %lld rows\n", workload.Name.c_str(),
                    static_cast<long long>(oursTally.Rows));
        bench::Report(workload.Name, bench::Median(oursTimes), bench::Median(refTimes), "s");
    }
    return 0;
}

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& error) {
        Fail(error.what());
    }
}
