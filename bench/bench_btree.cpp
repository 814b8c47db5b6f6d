// A record index on one INTEGER column against SQLite's index on an INTEGER column, on the same
// keys in the same run, both files on the same disk:
//   btree_insert  N random 32-bit keys inserted in one transaction, commit included
//   btree_find    N point lookups of present keys in random order (key -> record identifier /
//                 rowid, no record read)
//   btree_range   R scans of 1,000 keys in key order from a random present key
// SQLite runs with the same durability (a commit is on disk when it returns: rollback journal,
// synchronous FULL) and a page cache of the same number of pages as ours; like ours it keeps a
// transaction's dirty pages in memory (cache_spill off), and like ours in single-user mode it
// holds its file lock instead of taking it per statement (locking_mode EXCLUSIVE).
#include "BenchReport.h"
#include "BenchSqlite.h"

#include "engine/storage/DatabasePassword.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/BTreeRecordIndex.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldDefs.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kPageSize = 4096;
constexpr int32_t kSession = 1;
constexpr int kRangeLength = 1000;
constexpr int kRounds = 5;

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point since) {
    return std::chrono::duration<double>(TClock::now() - since).count();
}

// CPU time of this thread, kernel time included. Lookups and scans read pages that are in the
// OS cache, so they never wait: their CPU time is their cost, and unlike elapsed time it does
// not count the time other programs on a loaded machine hold the processor.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct TWorkload {
    std::vector<int32_t> Keys;        // insertion order
    std::vector<int32_t> Lookups;     // present keys, random order
    std::vector<int32_t> RangeStarts; // present keys with at least kRangeLength keys from them
};

TWorkload MakeWorkload(size_t keys, size_t lookups, size_t ranges) {
    TWorkload w;
    std::mt19937 random(20240611);
    w.Keys.resize(keys);
    for (int32_t& k : w.Keys)
        k = static_cast<int32_t>(random());
    for (size_t i = 0; i < lookups; ++i)
        w.Lookups.push_back(w.Keys[random() % keys]);
    std::vector<int32_t> sorted = w.Keys;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < ranges; ++i)
        w.RangeStarts.push_back(sorted[random() % (keys - kRangeLength)]);
    return w;
}

// Round `round` of kRounds equal parts of a list.
std::vector<int32_t> Part(const std::vector<int32_t>& all, int round) {
    const size_t from = all.size() * static_cast<size_t>(round) / kRounds;
    const size_t to = all.size() * static_cast<size_t>(round + 1) / kRounds;
    return {all.begin() + static_cast<std::ptrdiff_t>(from),
            all.begin() + static_cast<std::ptrdiff_t>(to)};
}

void Fail(const char* what) {
    std::fprintf(stderr, "bench_btree: %s\n", what);
    std::exit(1);
}

// Our side: a record index over a disk page manager, keys from one-field memory records.
class TOurs {
public:
    explicit TOurs(const std::string& path) {
        std::filesystem::remove(path);
        pm_.CreateDatabase(path, TZDBPassword(), 8, kPageSize);
        TZDBFieldDef& field = fields_.AddFieldDef();
        field.Name = "k";
        field.SetDataType(aftInteger, 0);
        fields_.CalculateOffsets();
        record_.assign(static_cast<size_t>(fields_.MemoryRecordSize()), 0);
        TZDBIndexDef definition;
        definition.Name = "i";
        definition.SetColumnCount(1);
        definition.GetColumn(0).FieldName = "k";
        index_ = std::make_unique<TZDBBTreeRecordIndex>(nullptr, pm_, fields_, nullptr);
        index_->Create(kSession, definition, false);
        pm_.ApplyChanges(kSession);
    }
    int32_t CacheCapacity() const { return pm_.CacheCapacity(); }
    int32_t PageCount() { return pm_.GetPageCount(); }

    double Insert(const std::vector<int32_t>& keys) {
        const auto start = TClock::now();
        for (size_t i = 0; i < keys.size(); ++i) {
            SetKey(keys[i]);
            const TZDBRecordID id{static_cast<int32_t>(i / 64 + 1), static_cast<uint16_t>(i % 64)};
            index_->Insert(kSession, record_.data(), id);
        }
        pm_.ApplyChanges(kSession);
        pm_.Front().File().FlushFileBuffers();
        return Seconds(start);
    }
    double Find(const std::vector<int32_t>& keys, int64_t& checksum) {
        TZDBRangeBound bound{record_.data(), 0, false, soEqual};
        const double start = ThreadSeconds();
        for (int32_t k : keys) {
            SetKey(k);
            TZDBGetRecordRequest request;
            index_->GetNearest(kSession, bound, request);
            if (request.Result != grrFound) Fail("a present key was not found");
            checksum += request.RecordID.PageNo;
        }
        return ThreadSeconds() - start;
    }
    double Range(const std::vector<int32_t>& starts, int64_t& checksum) {
        TZDBRangeBound bound{record_.data(), 0, false, soGreaterOrEqual};
        const double start = ThreadSeconds();
        for (int32_t k : starts) {
            SetKey(k);
            TZDBRangeSearchState state;
            TZDBRecordID id;
            int n = 0;
            for (bool ok = index_->RangeFirst(kSession, state, true, &bound, nullptr, nullptr,
                                              nullptr, id);
                 ok && n < kRangeLength; ok = index_->RangeNext(kSession, state, id), ++n)
                checksum += id.Slot;
            if (n != kRangeLength) Fail("a range scan ended early");
        }
        return ThreadSeconds() - start;
    }

private:
    void SetKey(int32_t k) {
        record_[0] = 0; // not null
        zdb::StoreLE(record_.data() + fields_.GetFieldDef(0).MemoryOffset, k);
    }

    TZDBDiskPageManager pm_;
    TZDBFieldDefs fields_;
    std::vector<uint8_t> record_;
    std::unique_ptr<TZDBBTreeRecordIndex> index_;
};

// SQLite's side: the same keys in a table with an index on its INTEGER column.
class TSqlite {
public:
    TSqlite(const std::string& path, int32_t cachePages) {
        std::filesystem::remove(path);
        std::filesystem::remove(path + "-journal");
        db_ = bench::OpenSqlite(path, cachePages);
        Exec("CREATE TABLE t(k INTEGER)");
        Exec("CREATE INDEX i ON t(k)");
    }
    ~TSqlite() { sqlite3_close(db_); }

    // Pages of the index, or -1 when this SQLite has no dbstat table.
    int32_t IndexPages() {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM dbstat WHERE name='i'", -1, &count,
                               nullptr) != SQLITE_OK)
            return -1;
        const int32_t pages = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
        sqlite3_finalize(count);
        return pages;
    }

    double Insert(const std::vector<int32_t>& keys) {
        sqlite3_stmt* insert = Prepare("INSERT INTO t(k) VALUES(?)");
        const auto start = TClock::now();
        Exec("BEGIN");
        for (int32_t k : keys) {
            sqlite3_bind_int(insert, 1, k);
            if (sqlite3_step(insert) != SQLITE_DONE) Fail("insert");
            sqlite3_reset(insert);
        }
        Exec("COMMIT");
        const double seconds = Seconds(start);
        sqlite3_finalize(insert);
        return seconds;
    }
    double Find(const std::vector<int32_t>& keys, int64_t& checksum) {
        sqlite3_stmt* find = Prepare("SELECT rowid FROM t WHERE k=?");
        const double start = ThreadSeconds();
        for (int32_t k : keys) {
            sqlite3_bind_int(find, 1, k);
            if (sqlite3_step(find) != SQLITE_ROW) Fail("a present key was not found");
            checksum += sqlite3_column_int64(find, 0);
            sqlite3_reset(find);
        }
        const double seconds = ThreadSeconds() - start;
        sqlite3_finalize(find);
        return seconds;
    }
    double Range(const std::vector<int32_t>& starts, int64_t& checksum) {
        sqlite3_stmt* range = Prepare("SELECT rowid FROM t WHERE k>=? ORDER BY k LIMIT " +
                                      std::to_string(kRangeLength));
        const double start = ThreadSeconds();
        for (int32_t k : starts) {
            sqlite3_bind_int(range, 1, k);
            int n = 0;
            while (sqlite3_step(range) == SQLITE_ROW) {
                checksum += sqlite3_column_int64(range, 0);
                ++n;
            }
            if (n != kRangeLength) Fail("a range scan ended early");
            sqlite3_reset(range);
        }
        const double seconds = ThreadSeconds() - start;
        sqlite3_finalize(range);
        return seconds;
    }

private:
    void Exec(const std::string& sql) { bench::SqliteExec(db_, sql); }
    sqlite3_stmt* Prepare(const std::string& sql) { return bench::SqlitePrepare(db_, sql); }

    sqlite3* db_ = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    const bool quick = bench::Quick(argc, argv);
    const size_t keys = quick ? 100000 : 1000000;
    const size_t lookups = quick ? 100000 : 1000000;
    const size_t ranges = quick ? 100 : 1000;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_btree";
    std::filesystem::create_directories(dir);
    const TWorkload w = MakeWorkload(keys, lookups, ranges);

    TOurs ours((dir / "btree.zdb").string());
    TSqlite ref((dir / "btree.sqlite").string(), ours.CacheCapacity());
    std::printf("btree: %zu random 32-bit keys, %zu lookups, %zu scans of %d keys; %d-byte pages\n",
                keys, lookups, ranges, kRangeLength, kPageSize);
    std::printf("durability: ours commits with the header state bracket and fdatasync, then "
                "fdatasync; SQLite %s: journal_mode=DELETE, synchronous=FULL, cache_spill=OFF, "
                "locking_mode=EXCLUSIVE (ours: single-user)\n",
                sqlite3_libversion());
    std::printf("page cache: %d pages on both sides (SQLite cache_size=%d)\n", ours.CacheCapacity(),
                ours.CacheCapacity());

    const double insertOurs = ours.Insert(w.Keys);
    const double insertRef = ref.Insert(w.Keys);
    bench::Report("btree_insert", insertOurs, insertRef, "s");
    // How much of each index the page cache can hold decides how many lookups read a leaf.
    std::printf("index size: ours %d pages in the file, SQLite %d index pages\n", ours.PageCount(),
                ref.IndexPages());
    std::printf("find and range: CPU time of the thread (kernel included), elapsed for insert\n");

    // Lookups and scans alternate between the two sides in rounds, so that a change in the
    // machine's load during the run weighs on both alike.
    int64_t sumOurs = 0, sumRef = 0;
    double findOurs = 0, findRef = 0, rangeOurs = 0, rangeRef = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<int32_t> lookupPart = Part(w.Lookups, round);
        findOurs += ours.Find(lookupPart, sumOurs);
        findRef += ref.Find(lookupPart, sumRef);
    }
    bench::Report("btree_find", findOurs, findRef, "s");
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<int32_t> startPart = Part(w.RangeStarts, round);
        rangeOurs += ours.Range(startPart, sumOurs);
        rangeRef += ref.Range(startPart, sumRef);
    }
    bench::Report("btree_range", rangeOurs, rangeRef, "s");
    std::printf("per operation: insert %.2f/%.2f us, find %.2f/%.2f us, scan of %d %.1f/%.1f us "
                "(ours/SQLite); checksums %lld %lld\n",
                1e6 * insertOurs / keys, 1e6 * insertRef / keys, 1e6 * findOurs / lookups,
                1e6 * findRef / lookups, kRangeLength, 1e6 * rangeOurs / ranges,
                1e6 * rangeRef / ranges, static_cast<long long>(sumOurs),
                static_cast<long long>(sumRef));
    std::filesystem::remove_all(dir);
    return 0;
}
