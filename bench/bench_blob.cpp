// BLOB values stored by a table's BLOB manager against SQLite BLOBs in a table keyed by rowid,
// on the same values in the same run, both files on the same disk:
//   blob_write          N values of 5 to 50 KB of random bytes (an uncompressed field), each
//                       written through the field's stream and stored, in one transaction,
//                       commit included
//   blob_read_cold      every value read back in random order through the field's stream, the
//                       engine's cache empty (file reopened) and the file dropped from the
//                       system's cache
//   blob_read_warm      the same again with the file in the system's cache
//   blob_file_size      the database file against the raw bytes of the values
//   blob_vs_files_read  our warm read against one plain file per value (for information)
// Our side keeps each record's 6-byte BLOB reference in memory (records themselves are not part
// of this measure); SQLite stores (id INTEGER PRIMARY KEY, data BLOB) rows. SQLite runs with the
// same durability (a commit is on disk when it returns: rollback journal, synchronous FULL), a
// page cache of the same number of pages, the transaction kept in memory (cache_spill off) and
// its file lock held (locking_mode EXCLUSIVE), as ours in single-user mode.
#include "BenchReport.h"
#include "BenchSqlite.h"

#include "engine/storage/DatabasePassword.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/BaseFieldManager.h"
#include "engine/tables/BaseRecordManager.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/DiskBlobManager.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/LargeBlob.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kPageSize = 4096;
constexpr int32_t kSession = 1;
constexpr int32_t kTableID = 1;

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point since) {
    return std::chrono::duration<double>(TClock::now() - since).count();
}

void Fail(const char* what) {
    std::fprintf(stderr, "bench_blob: %s\n", what);
    std::exit(1);
}

// Drops a file's pages from the system's cache, so that the next read comes from the disk.
void DropFromSystemCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) Fail("open for dropping the cache");
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

struct TWorkload {
    std::vector<std::vector<uint8_t>> Values;
    std::vector<size_t> ReadOrder;
    int64_t RawBytes = 0;
};

TWorkload MakeWorkload(size_t count) {
    TWorkload w;
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int32_t> size(5 * 1024, 50 * 1024);
    for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> value(static_cast<size_t>(size(random)));
        for (uint8_t& b : value)
            b = static_cast<uint8_t>(random());
        w.RawBytes += static_cast<int64_t>(value.size());
        w.Values.push_back(std::move(value));
    }
    w.ReadOrder.resize(count);
    std::iota(w.ReadOrder.begin(), w.ReadOrder.end(), size_t{0});
    std::shuffle(w.ReadOrder.begin(), w.ReadOrder.end(), random);
    return w;
}

// The records of this measure are kept by the bench itself; the BLOB manager asks its record
// manager for records only when a whole table's values are deleted, which the bench never does.
class TKeptElsewhere : public TZDBBaseRecordManager {
public:
    explicit TKeptElsewhere(int32_t recordSize) : TZDBBaseRecordManager(recordSize) {}
    void DeleteAll(int32_t) override {}
    bool Insert(int32_t, const uint8_t*, TZDBRecordID&) override { return false; }
    bool Update(int32_t, const TZDBRecordID&, const uint8_t*) override { return false; }
    bool Delete(int32_t, const TZDBRecordID&) override { return false; }
    void GetRecord(int32_t, TZDBGetRecordRequest& request) override { request.Result = grrEOF; }
    int64_t ApproximatePosition(int32_t, const TZDBRecordID&) override { return 0; }
};

// Our side: one BLOB field of a disk table, its values stored by the BLOB manager.
class TOurs {
public:
    explicit TOurs(const std::string& path) : path_(path) {
        std::filesystem::remove(path);
        TZDBFieldDefs fields;
        TZDBFieldDef& field = fields.AddFieldDef();
        field.Name = "obrazek";
        field.SetDataType(aftBlob, 0);
        fields.CalculateOffsets();
        fields_.SetFields(fields);
        records_ = std::make_unique<TKeptElsewhere>(fields.MemoryRecordSize());
        pm_ = std::make_unique<TZDBDiskPageManager>();
        pm_->CreateDatabase(path, TZDBPassword(), 8, kPageSize);
        // Single-user, as the database data opens it once it holds the file alone.
        pm_->StartReadingInPlace();
        MakeManager(-1);
        blobs_->CreateBlobPageIndex(kSession);
        pm_->ApplyChanges(kSession);
    }
    int32_t CacheCapacity() const { return pm_->CacheCapacity(); }

    // Also says where the time went: the field's stream, storing into pages, the commit.
    double Write(const std::vector<std::vector<uint8_t>>& values) {
        const auto start = TClock::now();
        double streamed = 0, stored = 0;
        for (const std::vector<uint8_t>& value : values) {
            const auto valueStart = TClock::now();
            std::vector<uint8_t> record = NewRecord();
            auto stream = blobs_->OpenBlobStream(kSession, record.data(), 0, false, false);
            if (stream->Write(value.data(), static_cast<int32_t>(value.size())) !=
                static_cast<int32_t>(value.size()))
                Fail("short write");
            blobs_->TakeStreamValue(record.data(), 0, *stream);
            stream.reset();
            streamed += Seconds(valueStart);
            const auto storeStart = TClock::now();
            blobs_->StoreModifiedBlobs(kSession, record.data());
            stored += Seconds(storeStart);
            records.push_back(std::move(record));
        }
        const auto commitStart = TClock::now();
        pm_->ApplyChanges(kSession);
        std::printf("ours, write: stream %.3f s, store %.3f s, commit %.3f s\n", streamed, stored,
                    Seconds(commitStart));
        return Seconds(start);
    }
    double Read(const TWorkload& w, std::vector<uint8_t>& buffer, int64_t& checksum) {
        const auto start = TClock::now();
        for (size_t i : w.ReadOrder) {
            std::vector<uint8_t>& record = records[i];
            auto stream = blobs_->OpenBlobStream(kSession, record.data(), 0, true, false);
            const auto size = static_cast<int32_t>(stream->GetSize());
            if (size != static_cast<int32_t>(w.Values[i].size()) ||
                stream->Read(buffer.data(), size) != size)
                Fail("a value read back has another size");
            checksum += buffer[static_cast<size_t>(size) / 2];
            stream.reset();
            blobs_->FreeRecordCache(record.data());
        }
        return Seconds(start);
    }
    // The file closed and opened again: the engine's cache starts empty.
    void Reopen() {
        const int32_t root = blobs_->BlobPageIndexRoot();
        blobs_.reset();
        pm_ = std::make_unique<TZDBDiskPageManager>();
        TZDBPassword password;
        bool multiUser = false, repairNeeded = false, readOnly = false;
        pm_->OpenDatabase(path_, password, multiUser, false, repairNeeded, readOnly);
        pm_->StartReadingInPlace();
        MakeManager(root);
    }

    std::vector<std::vector<uint8_t>> records;

private:
    void MakeManager(int32_t root) {
        blobs_ = std::make_unique<TZDBDiskBlobManager>(*pm_, fields_, *records_, kTableID);
        blobs_->SetBlobPageIndexRoot(root);
    }
    std::vector<uint8_t> NewRecord() const {
        std::vector<uint8_t> record(static_cast<size_t>(fields_.Fields().MemoryRecordSize()), 0);
        SetFieldNull(record.data(), 0, true);
        return record;
    }

    std::string path_;
    TZDBBaseFieldManager fields_;
    std::unique_ptr<TKeptElsewhere> records_;
    std::unique_ptr<TZDBDiskPageManager> pm_;
    std::unique_ptr<TZDBDiskBlobManager> blobs_;
};

// SQLite's side: the same values as BLOBs of rows keyed by rowid.
class TSqlite {
public:
    TSqlite(const std::string& path, int32_t cachePages) : path_(path), cachePages_(cachePages) {
        std::filesystem::remove(path);
        std::filesystem::remove(path + "-journal");
        Open();
        Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB)");
    }
    ~TSqlite() { sqlite3_close(db_); }

    double Write(const std::vector<std::vector<uint8_t>>& values) {
        sqlite3_stmt* insert = Prepare("INSERT INTO t(id, data) VALUES(?, ?)");
        const auto start = TClock::now();
        Exec("BEGIN");
        for (size_t i = 0; i < values.size(); ++i) {
            sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i));
            sqlite3_bind_blob(insert, 2, values[i].data(), static_cast<int>(values[i].size()),
                              SQLITE_STATIC);
            if (sqlite3_step(insert) != SQLITE_DONE) Fail("insert");
            sqlite3_reset(insert);
        }
        Exec("COMMIT");
        const double seconds = Seconds(start);
        sqlite3_finalize(insert);
        return seconds;
    }
    double Read(const TWorkload& w, std::vector<uint8_t>& buffer, int64_t& checksum) {
        sqlite3_stmt* select = Prepare("SELECT data FROM t WHERE id=?");
        const auto start = TClock::now();
        for (size_t i : w.ReadOrder) {
            sqlite3_bind_int64(select, 1, static_cast<sqlite3_int64>(i));
            if (sqlite3_step(select) != SQLITE_ROW) Fail("a value was not found");
            const int size = sqlite3_column_bytes(select, 0);
            if (size != static_cast<int>(w.Values[i].size())) Fail("a value has another size");
            std::memcpy(buffer.data(), sqlite3_column_blob(select, 0), static_cast<size_t>(size));
            checksum += buffer[static_cast<size_t>(size) / 2];
            sqlite3_reset(select);
        }
        const double seconds = Seconds(start);
        sqlite3_finalize(select);
        return seconds;
    }
    void Reopen() {
        sqlite3_close(db_);
        Open();
    }

private:
    void Open() { db_ = bench::OpenSqlite(path_, cachePages_); }
    void Exec(const std::string& sql) { bench::SqliteExec(db_, sql); }
    sqlite3_stmt* Prepare(const std::string& sql) { return bench::SqlitePrepare(db_, sql); }

    std::string path_;
    int32_t cachePages_;
    sqlite3* db_ = nullptr;
};

// One plain file per value, read whole.
double ReadFiles(const std::filesystem::path& dir, const TWorkload& w, std::vector<uint8_t>& buffer,
                 int64_t& checksum) {
    const auto start = TClock::now();
    for (size_t i : w.ReadOrder) {
        std::FILE* file = std::fopen((dir / std::to_string(i)).c_str(), "rb");
        if (file == nullptr) Fail("open a value file");
        const size_t size = w.Values[i].size();
        if (std::fread(buffer.data(), 1, size, file) != size) Fail("short read of a value file");
        std::fclose(file);
        checksum += buffer[size / 2];
    }
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = bench::Quick(argc, argv);
    const size_t count = quick ? 1000 : 10000;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_blob";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "files");
    const TWorkload w = MakeWorkload(count);
    const std::string oursPath = (dir / "blob.zdb").string();
    const std::string refPath = (dir / "blob.sqlite").string();

    TOurs ours(oursPath);
    TSqlite ref(refPath, ours.CacheCapacity());
    std::printf("blob: %zu values of 5-50 KB random bytes (%.1f MB), uncompressed field; %d-byte "
                "pages\n",
                count, static_cast<double>(w.RawBytes) / 1e6, kPageSize);
    std::printf("durability: ours commits with the header state bracket and fdatasync; SQLite %s: "
                "journal_mode=DELETE, synchronous=FULL, cache_spill=OFF, locking_mode=EXCLUSIVE "
                "(ours: single-user)\n",
                sqlite3_libversion());
    std::printf("page cache: %d pages on both sides; cold reads: engine reopened and the file "
                "dropped from the system's cache\n",
                ours.CacheCapacity());

    bench::ReturnFreedMemory();
    const double writeOurs = ours.Write(w.Values);
    bench::ReturnFreedMemory();
    const double writeRef = ref.Write(w.Values);
    bench::Report("blob_write", writeOurs, writeRef, "s");

    std::vector<uint8_t> buffer(50 * 1024);
    int64_t sumOurs = 0, sumRef = 0, sumFiles = 0;
    ours.Reopen();
    ref.Reopen();
    DropFromSystemCache(oursPath);
    DropFromSystemCache(refPath);
    const double coldOurs = ours.Read(w, buffer, sumOurs);
    const double coldRef = ref.Read(w, buffer, sumRef);
    bench::Report("blob_read_cold", coldOurs, coldRef, "s");

    // Warm: both files in the system's cache; each side read twice, the second pass counted.
    ours.Read(w, buffer, sumOurs);
    ref.Read(w, buffer, sumRef);
    const double warmOurs = ours.Read(w, buffer, sumOurs);
    const double warmRef = ref.Read(w, buffer, sumRef);
    bench::Report("blob_read_warm", warmOurs, warmRef, "s");

    const auto oursSize = static_cast<double>(std::filesystem::file_size(oursPath));
    const auto refSize = static_cast<double>(std::filesystem::file_size(refPath));
    bench::Report("blob_file_size", oursSize, static_cast<double>(w.RawBytes), "bytes");
    // Where our bytes go: each value's own pages (its last one partly filled), the rest being
    // the file's growth reserve, free-space maps and index.
    int64_t valuePages = 0;
    for (const std::vector<uint8_t>& value : w.Values)
        valuePages +=
            TZDBLargeBlob::DataPagesFor(static_cast<int64_t>(value.size()), kPageSize - 40);
    std::printf("ours: %lld pages hold the values (%.3fx the raw bytes); SQLite's file: %.0f bytes "
                "(%.3fx the raw bytes)\n",
                static_cast<long long>(valuePages),
                static_cast<double>(valuePages * kPageSize) / static_cast<double>(w.RawBytes),
                refSize, refSize / static_cast<double>(w.RawBytes));

    for (size_t i = 0; i < count; ++i) {
        std::ofstream out(dir / "files" / std::to_string(i), std::ios::binary);
        out.write(reinterpret_cast<const char*>(w.Values[i].data()),
                  static_cast<std::streamsize>(w.Values[i].size()));
    }
    ReadFiles(dir / "files", w, buffer, sumFiles);
    const double files = ReadFiles(dir / "files", w, buffer, sumFiles);
    bench::Report("blob_vs_files_read", warmOurs, files, "s");
    std::printf(
        "per value: write %.1f/%.1f us, cold read %.1f/%.1f us, warm read %.1f/%.1f/%.1f us "
        "(ours/SQLite/files); checksums %lld %lld %lld\n",
        1e6 * writeOurs / count, 1e6 * writeRef / count, 1e6 * coldOurs / count,
        1e6 * coldRef / count, 1e6 * warmOurs / count, 1e6 * warmRef / count, 1e6 * files / count,
        static_cast<long long>(sumOurs), static_cast<long long>(sumRef),
        static_cast<long long>(sumFiles));
    std::filesystem::remove_all(dir);
    return 0;
}
