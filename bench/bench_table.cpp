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

#include "engine/storage/DatabasePassword.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/TableSession.h"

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

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_table: %s\n", what.c_str());
    std::exit(1);
}

std::string Text(std::mt19937& random) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    std::string text(8 + random() % 16, ' ');
    for (char& c : text)
        c = letters[random() % 26];
    return text;
}

struct TItem {
    int32_t Number;
    std::string Texts[6];
};

class TSession : public IZDBTableSession {
public:
    explicit TSession(int32_t id) : id_(id) {}
    int32_t SessionID() const override { return id_; }
    bool InTransaction() const override { return inTransaction; }
    bool MultiUser() const override { return false; }
    void SetSequenceValue(int32_t, const std::string&, int64_t) override {}
    bool FindSequenceValue(int32_t, int64_t&) const override { return false; }
    bool inTransaction = false;

private:
    int32_t id_;
};

class TOurs {
public:
    explicit TOurs(const std::string& path) {
        TZDBDiskDatabaseData(path, false, 8, TZDBPassword(), 4096, 8).CreateDatabase();
        data_ = std::make_unique<TZDBDiskDatabaseData>(path, false, 8, TZDBPassword(), 4096, 8,
                                                       ZDBDiskTableDataFactory());
        data_->RegisterSession(registration_);
        session_ = std::make_unique<TSession>(registration_.SessionID);
        const char* names[] = {"cislo",        "jmeno",   "skript", "kategorie",
                               "podkategorie", "grafika", "typ"};
        for (int i = 0; i < 7; ++i) {
            TZDBFieldDef& field = fields_.AddFieldDef();
            field.Name = names[i];
            field.SetDataType(i == 0 ? aftInteger : aftString, i == 0 ? 0 : 30);
        }
        fields_.CalculateOffsets();
        TZDBIndexDefs indexes;
        TZDBIndexDef& index = indexes.AddIndexDef();
        index.Name = "ix_cislo";
        index.SetColumns({"cislo"}, {"ASC"}, {"CASE"});
        buffer_.assign(static_cast<size_t>(fields_.MemoryRecordSize()), 0);
        cursor_.Session = session_.get();
        cursor_.Buffer = buffer_.data();
        table_ = &static_cast<TZDBDiskTableData&>(data_->GetTableData("kvitems"));
        table_->CreateTable(cursor_, fields_, indexes, TZDBConstraintDefs());
        table_->OpenForCursor(cursor_);
        indexID_ = table_->IndexManager().Indexes().FindIndex("ix_cislo")->ObjectID;
    }
    int32_t CacheCapacity() const { return data_->PageManager().CacheCapacity(); }
    ~TOurs() {
        table_->CloseForCursor(cursor_);
        data_->UnregisterSession(registration_);
    }

    void Insert(const std::vector<TItem>& items) {
        session_->inTransaction = true;
        for (const TItem& item : items) {
            std::memset(buffer_.data(), 0, buffer_.size());
            SetFieldData(0, fields_, &item.Number, buffer_.data());
            for (int i = 0; i < 6; ++i)
                SetFieldData(i + 1, fields_, item.Texts[i].c_str(), buffer_.data());
            if (!table_->InsertRecord(cursor_)) Fail("insert");
        }
        session_->inTransaction = false;
        data_->Commit(session_->SessionID(), true);
    }
    int64_t Scan(bool filtered) {
        const int32_t offset = fields_.GetFieldDef(1).MemoryOffset;
        cursor_.IndexID = -1;
        cursor_.Filter = nullptr;
        if (filtered)
            cursor_.Filter = [offset](const uint8_t* record) { return record[offset] == 'a'; };
        cursor_.BeforeFirst = true;
        cursor_.AfterLast = false;
        int64_t sum = 0;
        int32_t number = 0;
        while (table_->GetRecord(cursor_, grmNext) == grrFound) {
            GetFieldData(0, fields_, &number, buffer_.data());
            sum += number;
        }
        cursor_.Filter = nullptr;
        return sum;
    }
    int64_t Lookup(const std::vector<int32_t>& numbers) {
        cursor_.IndexID = indexID_;
        std::vector<uint8_t> key(buffer_.size(), 0);
        int64_t found = 0;
        for (int32_t number : numbers) {
            SetFieldData(0, fields_, &number, key.data());
            TZDBRangeBound bound{key.data(), 1, false, soEqual};
            if (!table_->FindKey(cursor_, bound)) Fail("a present key was not found");
            found += cursor_.RecordID.PageNo;
        }
        return found;
    }

private:
    std::unique_ptr<TZDBDiskDatabaseData> data_;
    TZDBSessionRegistration registration_;
    std::unique_ptr<TSession> session_;
    TZDBFieldDefs fields_;
    std::vector<uint8_t> buffer_;
    TZDBTableCursor cursor_;
    TZDBDiskTableData* table_ = nullptr;
    int32_t indexID_ = -1;
};

class TSqlite {
public:
    TSqlite(const std::string& path, int32_t cachePages) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail("sqlite3_open");
        Exec("PRAGMA journal_mode=DELETE");
        Exec("PRAGMA synchronous=FULL");
        Exec("PRAGMA cache_size=" + std::to_string(cachePages));
        Exec("CREATE TABLE kvitems(cislo INTEGER, jmeno TEXT, skript TEXT, kategorie TEXT, "
             "podkategorie TEXT, grafika TEXT, typ TEXT)");
        Exec("CREATE INDEX ix_cislo ON kvitems(cislo)");
    }
    ~TSqlite() { sqlite3_close(db_); }

    void Insert(const std::vector<TItem>& items) {
        Exec("BEGIN");
        sqlite3_stmt* insert = Prepare("INSERT INTO kvitems VALUES(?,?,?,?,?,?,?)");
        for (const TItem& item : items) {
            sqlite3_bind_int(insert, 1, item.Number);
            for (int i = 0; i < 6; ++i)
                sqlite3_bind_text(insert, i + 2, item.Texts[i].c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(insert) != SQLITE_DONE) Fail("insert");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec("COMMIT");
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

template <typename TWork> double Time(TWork work) {
    bench::ReturnFreedMemory();
    const double start = ThreadSeconds();
    work();
    return ThreadSeconds() - start;
}

// A scan takes milliseconds: one run says more about the machine than about the scan. The two
// sides alternate, five runs each, and each reports its median.
template <typename TOurs, typename TRef> void ReportScans(const char* name, TOurs ours, TRef ref) {
    constexpr int Runs = 5;
    std::vector<double> oursTimes, refTimes;
    for (int run = 0; run < Runs; ++run) {
        oursTimes.push_back(Time(ours));
        refTimes.push_back(Time(ref));
    }
    const auto median = [](std::vector<double>& times) {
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
        items[static_cast<size_t>(i)].Number = i + 1;
        for (std::string& text : items[static_cast<size_t>(i)].Texts)
            text = Text(random);
    }
    std::vector<int32_t> lookups(static_cast<size_t>(count));
    for (int32_t& number : lookups)
        number = static_cast<int32_t>(random() % static_cast<uint32_t>(count)) + 1;
    {
        TOurs ours((folder / "ours.zdb").string());
        TSqlite sqlite((folder / "ref.sqlite").string(), ours.CacheCapacity());
        std::printf("page cache: %d pages on both sides\n", ours.CacheCapacity());
        bench::Report("table_insert", Time([&] { ours.Insert(items); }),
                      Time([&] { sqlite.Insert(items); }), "s");
        int64_t a = 0, b = 0;
        ReportScans(
            "table_scan", [&] { a = ours.Scan(false); }, [&] { b = sqlite.Scan(false); });
        if (a != b) Fail("the scans disagree");
        ReportScans(
            "table_scan_filtered", [&] { a = ours.Scan(true); }, [&] { b = sqlite.Scan(true); });
        if (a != b) Fail("the filtered scans disagree");
        bench::Report("table_lookup", Time([&] { ours.Lookup(lookups); }),
                      Time([&] { sqlite.Lookup(lookups); }), "s");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
