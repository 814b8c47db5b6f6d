// A commit cut short by a failing disk or a power loss: whatever happened, the next opening finds
// the database exactly as before the commit or exactly as after it, at State 2, with no page
// taken that nothing uses and no journal left.
//
// Failures are injected through the file layer's log (every write, size change and flush from
// the k-th on fails, as a dying disk does). Power losses are replayed from the same log: for each
// point of the commit, each file gets what it had flushed before that point and then none, all,
// a random part or a torn last write of what it had written since; files created or deleted since
// the last folder sync may or may not be there.
#include "PageTestSupport.h"
#include "engine/base/Bytes.h"
#include "engine/storage/PageGuard.h"
#include "platform/os/OSFileLog.h"
#include "platform/os/OSFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace {

constexpr int32_t kA = 1;
constexpr int kKept = 6;

// The pages every check expects: a committed page n holds `marker` + n in every data byte.
struct TExpected {
    std::map<int32_t, uint8_t> Pages;
};

// Fills a committed database: kKept pages with markers 10 + i.
TExpected Fill(TDiskDatabase& db) {
    TExpected before;
    for (int i = 0; i < kKept; ++i) {
        TZDBPageGuard page = TZDBPageGuard::Add(*db.pm, kA, ptTableRecord);
        std::memset(page->Data(), 10 + i, static_cast<size_t>(page->DataSize()));
        before.Pages[page->PageNo] = static_cast<uint8_t>(10 + i);
    }
    db.pm->ApplyChanges(kA);
    return before;
}

// The change under test: 40 new pages (over a growth of the file), two pages changed, one freed.
TExpected Change(TZDBPageManager& pm, TExpected after) {
    for (int i = 0; i < 40; ++i) {
        TZDBPageGuard page = TZDBPageGuard::Add(pm, kA, ptTableRecord);
        std::memset(page->Data(), 100 + i, static_cast<size_t>(page->DataSize()));
        after.Pages[page->PageNo] = static_cast<uint8_t>(100 + i);
    }
    auto it = after.Pages.begin();
    for (int i = 0; i < 2; ++i, ++it) {
        TZDBPageGuard page = TZDBPageGuard::Get(pm, kA, it->first, false, ptTableRecord);
        std::memset(page->Data(), 200 + i, static_cast<size_t>(page->DataSize()));
        page->Dirty = true;
        it->second = static_cast<uint8_t>(200 + i);
    }
    pm.RemovePage(kA, it->first);
    after.Pages.erase(it);
    return after;
}

// Whether the open database holds exactly `expected`: every page with its marker, and no other
// page than the map pages marked used.
bool Holds(TDiskDatabase& db, const TExpected& expected) {
    for (const auto& [pageNo, marker] : expected.Pages) {
        try {
            TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kA, pageNo, false, ptTableRecord);
            const uint8_t* data = page->Data();
            for (int32_t b = 0; b < page->DataSize(); ++b)
                if (data[b] != marker) return false;
        } catch (const EZDBException&) {
            return false;
        }
    }
    const std::vector<uint8_t> pfs = db.StoredPage(0);
    const int32_t pageCount = db.StoredPageCount();
    for (int32_t n = 2; n < pageCount; ++n) {
        const bool used = (pfs[40 + n / 8] >> (n % 8)) & 1;
        if (used != (expected.Pages.count(n) != 0)) return false;
    }
    return db.StoredState() == 2 && db.StoredLastUsedPage() == expected.Pages.rbegin()->first;
}

// Records every file operation; from the `failFrom`-th write, size change or flush on, each
// fails with EIO.
class TRecorder : public TOSFileLog {
public:
    explicit TRecorder(int failFrom = -1) : failFrom_(failFrom) {}
    void Record(TOSFileOperation operation) override { Operations.push_back(std::move(operation)); }
    int Refuse(TOSFileOperation::TKind, const std::string&) override {
        const int index = changes_++;
        return failFrom_ >= 0 && index >= failFrom_ ? EIO : 0;
    }
    int Changes() const { return changes_; }

    std::vector<TOSFileOperation> Operations;

private:
    int failFrom_;
    int changes_ = 0;
};

class TLogInUse {
public:
    explicit TLogInUse(TOSFileLog& log) { OSSetFileLog(&log); }
    ~TLogInUse() { OSSetFileLog(nullptr); }
};

// Opens again (after whatever the last manager left) and tells which state the database holds.
enum class TFound { Before, After, Neither };
TFound Inspect(TDiskDatabase& db, const TExpected& before, const TExpected& after) {
    db.pm.reset();
    try {
        if (db.Reopen()) return TFound::Neither; // asks for repair
    } catch (const EZDBException& e) {
        ADD_FAILURE() << e.what();
        return TFound::Neither;
    }
    if (OSFileExists(db.path + "-journal")) {
        ADD_FAILURE() << "journal left";
        return TFound::Neither;
    }
    if (Holds(db, before)) return TFound::Before;
    if (Holds(db, after)) return TFound::After;
    return TFound::Neither;
}

} // namespace

TEST(CommitCrashSafety, AWriteOrFlushFailingAtAnyStepLeavesBeforeOrAfter) {
    for (int failFrom = 0;; ++failFrom) {
        SCOPED_TRACE("failing from change " + std::to_string(failFrom));
        TDiskDatabase db;
        const TExpected before = Fill(db);
        const TExpected after = Change(*db.pm, before);
        TRecorder recorder(failFrom);
        bool committed = false;
        {
            TLogInUse log(recorder);
            try {
                db.pm->ApplyChanges(kA);
                committed = true;
            } catch (const EZDBException&) {
                // Once the database was written, every later use is refused until it is
                // opened again; a failure before that leaves the commit to be tried again.
                if (db.pm->Failed())
                    EXPECT_ZDB_ERROR(
                        db.pm->ApplyChanges(kA),
                        "Cannot continue after a failed commit. Close the database and "
                        "open it again",
                        20199);
            }
            // A disk that fails writes may fail the rollback too; the journal answers for it.
            try {
                db.pm->CancelChanges(kA);
            } catch (const EZDBException&) {
            }
            db.pm.reset();
        }
        const TFound found = Inspect(db, before, after);
        if (committed) {
            EXPECT_EQ(found, TFound::After);
        } else {
            EXPECT_NE(found, TFound::Neither);
        }
        if (recorder.Changes() <= failFrom) {
            EXPECT_TRUE(committed);
            break;
        }
    }
}

namespace {

// A file as one point of the log left it on disk.
struct TFileState {
    bool Exists = false;
    std::vector<uint8_t> Bytes;
};

void Apply(TFileState& file, const TOSFileOperation& op, size_t tornAt = SIZE_MAX) {
    switch (op.Kind) {
    case TOSFileOperation::TKind::Create:
        file.Exists = true;
        file.Bytes.clear();
        break;
    case TOSFileOperation::TKind::Delete:
        file.Exists = false;
        file.Bytes.clear();
        break;
    case TOSFileOperation::TKind::SetSize:
        file.Bytes.resize(static_cast<size_t>(op.Position));
        break;
    case TOSFileOperation::TKind::Write: {
        const size_t count = std::min(op.Data.size(), tornAt);
        const size_t end = static_cast<size_t>(op.Position) + count;
        if (file.Bytes.size() < end) file.Bytes.resize(end);
        std::copy(op.Data.begin(), op.Data.begin() + static_cast<ptrdiff_t>(count),
                  file.Bytes.begin() + op.Position);
        break;
    }
    default:
        break;
    }
}

enum class TVariant { Drop, All, Part, Torn };

// The files as a power loss just before operation `point` leaves them.
std::map<std::string, TFileState> AfterPowerLoss(const std::map<std::string, TFileState>& start,
                                                 const std::vector<TOSFileOperation>& ops,
                                                 size_t point, TVariant variant,
                                                 std::mt19937& random) {
    std::map<std::string, TFileState> files = start;
    std::map<std::string, std::vector<size_t>> inFlight;
    for (size_t i = 0; i < point; ++i) {
        const TOSFileOperation& op = ops[i];
        if (op.Kind == TOSFileOperation::TKind::SyncFolder) {
            // Creations and deletions in the folder are durable now: their in-flight
            // entries are applied for good.
            for (auto& [path, pending] : inFlight) {
                std::vector<size_t> kept;
                for (size_t at : pending) {
                    const auto kind = ops[at].Kind;
                    if (kind == TOSFileOperation::TKind::Create ||
                        kind == TOSFileOperation::TKind::Delete) {
                        for (size_t before : kept)
                            Apply(files[path], ops[before]);
                        Apply(files[path], ops[at]);
                        kept.clear();
                    } else {
                        kept.push_back(at);
                    }
                }
                pending = kept;
            }
            continue;
        }
        if (op.Kind == TOSFileOperation::TKind::Flush) {
            // The file's data is durable, but not yet a creation the folder does not know.
            std::vector<size_t>& pending = inFlight[op.Path];
            std::vector<size_t> kept;
            bool unsyncedEntry = false;
            for (size_t at : pending) {
                const auto kind = ops[at].Kind;
                unsyncedEntry = unsyncedEntry || kind == TOSFileOperation::TKind::Create ||
                                kind == TOSFileOperation::TKind::Delete;
                if (unsyncedEntry)
                    kept.push_back(at);
                else
                    Apply(files[op.Path], ops[at]);
            }
            pending = kept;
            continue;
        }
        inFlight[op.Path].push_back(i);
    }
    for (auto& [path, pending] : inFlight) {
        TFileState& file = files[path];
        size_t lastWrite = SIZE_MAX;
        for (size_t at : pending)
            if (ops[at].Kind == TOSFileOperation::TKind::Write) lastWrite = at;
        for (size_t at : pending) {
            switch (variant) {
            case TVariant::Drop:
                break;
            case TVariant::All:
                Apply(file, ops[at]);
                break;
            case TVariant::Part:
                if (random() % 2) Apply(file, ops[at]);
                break;
            case TVariant::Torn:
                if (at == lastWrite) {
                    const size_t sectors = ops[at].Data.size() / 512;
                    Apply(file, ops[at], 512 * (sectors > 0 ? random() % sectors : 0));
                } else if (at < lastWrite || lastWrite == SIZE_MAX) {
                    Apply(file, ops[at]);
                }
                break;
            }
        }
    }
    return files;
}

// Puts the files on disk, the database file keeping its inode (the journal names it).
void Restore(const std::map<std::string, TFileState>& files) {
    for (const auto& [path, state] : files) {
        if (!state.Exists) {
            (void)OSDeleteFile(path);
            continue;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(state.Bytes.data()),
                  static_cast<std::streamsize>(state.Bytes.size()));
    }
}

} // namespace

TEST(CommitCrashSafety, APowerLossAtAnyPointOfACommitLeavesBeforeOrAfter) {
    TDiskDatabase db;
    const TExpected before = Fill(db);
    db.Reopen();
    std::map<std::string, TFileState> start;
    start[db.path] = {true, ReadFileBytes(db.path, 0, static_cast<size_t>(FileSize(db.path)))};
    start[db.path + "-journal"] = {};

    TRecorder recorder;
    TExpected after;
    {
        TLogInUse log(recorder);
        after = Change(*db.pm, before);
        db.pm->ApplyChanges(kA);
        db.pm.reset();
    }
    const std::vector<TOSFileOperation>& ops = recorder.Operations;
    ASSERT_GT(ops.size(), 5u);
    std::mt19937 random(20261217);
    std::map<TFound, int> seen;
    for (size_t point = 0; point <= ops.size(); ++point) {
        for (TVariant variant : {TVariant::Drop, TVariant::All, TVariant::Part, TVariant::Torn}) {
            SCOPED_TRACE("power lost before operation " + std::to_string(point) + " of " +
                         std::to_string(ops.size()) + ", variant " +
                         std::to_string(static_cast<int>(variant)));
            Restore(AfterPowerLoss(start, ops, point, variant, random));
            const TFound found = Inspect(db, before, after);
            EXPECT_NE(found, TFound::Neither);
            ++seen[found];
            // The commit's last durable step is behind every point of the log.
            if (point == ops.size() && variant == TVariant::Drop) {
                EXPECT_EQ(found, TFound::After);
            }
            db.pm.reset();
        }
    }
    EXPECT_GT(seen[TFound::Before], 0);
    EXPECT_GT(seen[TFound::After], 0);
}
