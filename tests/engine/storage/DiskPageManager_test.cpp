#include "engine/storage/DiskPageManager.h"

#include "PageTestSupport.h"
#include "engine/base/Bytes.h"
#include "engine/base/ZDBCrc32.h"
#include "engine/crypto/ZDBCipher.h"
#include "engine/storage/CryptoBlock.h"
#include "engine/storage/PageGuard.h"
#include "platform/os/OSFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int32_t kSystem = TZDBPageManager::SystemSession;
constexpr int32_t kA = 1;

// Adds a record page whose data starts with `marker` (and repeats it), then releases it.
int32_t AddMarked(TZDBPageManager& pm, int32_t session, uint8_t marker) {
    TZDBPageGuard page = TZDBPageGuard::Add(pm, session, ptTableRecord);
    std::memset(page->Data(), marker, static_cast<size_t>(page->DataSize()));
    return page->PageNo;
}

uint8_t Marker(TZDBPageManager& pm, int32_t session, int32_t pageNo, bool validate = false) {
    TZDBPageGuard page = TZDBPageGuard::Get(pm, session, pageNo, validate, ptTableRecord);
    return page->Data()[0];
}

void Remark(TZDBPageManager& pm, int32_t session, int32_t pageNo, uint8_t marker) {
    TZDBPageGuard page = TZDBPageGuard::Get(pm, session, pageNo, false, ptTableRecord);
    std::memset(page->Data(), marker, static_cast<size_t>(page->DataSize()));
    page->Dirty = true;
}

// Runs `body` in a child process; the child exits with its result (99 for an exception).
template <typename Body> pid_t StartChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 99;
        }
        _exit(code);
    }
    return pid;
}

// The child's exit status (or 100 + signal).
int WaitChild(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

template <typename Body> int InChild(Body body) {
    return WaitChild(StartChild(body));
}

// For a child process: writes reaching `size` bytes into the file fail (EFBIG) instead of
// reaching it. Only the soft limit is set, so that the returned one can be put back.
rlimit LimitFileSize(int64_t size) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const rlimit limit{static_cast<rlim_t>(size), saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
    return saved;
}

// 0 when the session's commit fails with the page write error, else a child exit code.
int CommitFailsToWrite(TZDBPageManager& pm) {
    try {
        pm.ApplyChanges(kA);
        return 2;
    } catch (const EZDBException& e) {
        return e.NativeError() == 10469 ? 0 : 3;
    }
}

// A disk page manager that dies (like a killed process) at a chosen point of a commit.
class TDyingPageManager : public TZDBDiskPageManager {
public:
    enum class TPoint { BeforeFirstPageWrite, AfterLastPageWrite };
    explicit TDyingPageManager(TPoint point) : point_(point) {}

    void InternalWritePage(TZDBPage& page) override {
        if (point_ == TPoint::BeforeFirstPageWrite) _exit(0);
        TZDBDiskPageManager::InternalWritePage(page);
    }
    // A commit writes its pages in runs.
    void InternalWritePages(TZDBPage* const* pages, int32_t count) override {
        if (point_ == TPoint::BeforeFirstPageWrite) _exit(0);
        TZDBDiskPageManager::InternalWritePages(pages, count);
    }
    // Removed pages are freed after every page was written.
    void InternalRemovePage(int32_t pageNo) override {
        if (point_ == TPoint::AfterLastPageWrite) _exit(0);
        TZDBDiskPageManager::InternalRemovePage(pageNo);
    }
    void InternalRemovePages(const std::vector<int32_t>& pages, size_t& done) override {
        if (point_ == TPoint::AfterLastPageWrite) _exit(0);
        TZDBDiskPageManager::InternalRemovePages(pages, done);
    }

private:
    TPoint point_;
};

} // namespace

TEST(TZDBDiskPageManager, NewDatabaseAndMapPagesNeverHandedOut) {
    TDiskDatabase db;
    const int32_t directory = [&] {
        TZDBPageGuard page = TZDBPageGuard::Add(*db.pm, kSystem, ptFileSystemDirectory);
        return page->PageNo;
    }();
    EXPECT_EQ(directory, 2);
    EXPECT_EQ(db.pm->GetPageCount(), 6);
    for (int32_t map : {0, 1}) {
        EXPECT_ZDB_ERROR(db.pm->GetPage(kA, map, false, ptAny),
                         Format("Cannot delete PFS or EAM page. PageNo=%d", {map}), 30434);
        EXPECT_ZDB_ERROR(db.pm->RemovePage(kA, map),
                         Format("Cannot delete PFS or EAM page. PageNo=%d", {map}), 30434);
    }
    db.pm->ApplyChanges(kSystem);
    db.Reopen();
    TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kA, 2, false, ptFileSystemDirectory);
    EXPECT_TRUE(page->LoadedFromDisk);
}

TEST(TZDBDiskPageManager, CommitBracketsPagesWithStateAndCounter) {
    TDiskDatabase db;
    const int32_t n = AddMarked(*db.pm, kA, 0x5A);
    EXPECT_EQ(db.StoredChangeCounter(), 0);
    db.pm->ApplyChanges(kA);
    EXPECT_EQ(db.StoredChangeCounter(), 1);
    EXPECT_EQ(db.StoredState(), 2);
    EXPECT_EQ(db.StoredPage(n)[40], 0x5A);
    EXPECT_EQ(db.StoredPage(n)[4095], 0x5A);
    EXPECT_FALSE(db.Reopen());
    EXPECT_EQ(Marker(*db.pm, kA, n), 0x5A);
}

// A commit cut short anywhere is undone by the next opening from the journal: the file is as
// before the commit, at State 2, with no page leaked and no repair asked for.
TEST(TZDBDiskPageManager, CrashDuringCommitIsRolledBackAtNextOpen) {
    for (auto point : {TDyingPageManager::TPoint::BeforeFirstPageWrite,
                       TDyingPageManager::TPoint::AfterLastPageWrite}) {
        TDiskDatabase db;
        const int32_t old = AddMarked(*db.pm, kA, 1);
        const int32_t changed = AddMarked(*db.pm, kA, 4);
        db.pm->ApplyChanges(kA);
        db.pm.reset();
        const int32_t counter = db.StoredChangeCounter();

        const int status = InChild([&] {
            TDyingPageManager dying(point);
            TZDBPassword password;
            bool multiUser = false, repair = false, readOnly = false;
            dying.OpenDatabase(db.path, password, multiUser, false, repair, readOnly);
            for (int i = 0; i < 40; ++i)
                AddMarked(dying, kA, 2);
            Remark(dying, kA, changed, 5);
            dying.RemovePage(kA, old);
            dying.ApplyChanges(kA);
            return 3; // not reached
        });
        ASSERT_EQ(status, 0);
        EXPECT_TRUE(OSFileExists(db.path + "-journal"));
        EXPECT_FALSE(db.Reopen());
        EXPECT_EQ(db.StoredState(), 2);
        EXPECT_FALSE(OSFileExists(db.path + "-journal"));
        EXPECT_EQ(db.StoredChangeCounter(), counter);
        EXPECT_EQ(Marker(*db.pm, kA, old), 1);
        EXPECT_EQ(Marker(*db.pm, kA, changed), 4);
        // Used: the two map pages and the two committed pages, nothing the dead writer took.
        const std::vector<uint8_t> pfs = db.StoredPage(0);
        EXPECT_EQ(pfs[40], 0x0F);
        EXPECT_EQ(std::count(pfs.begin() + 41, pfs.end(), 0), 4096 - 41);
    }
}

// A file left at State 1 by a writer that kept no journal cannot be rolled back: it still asks
// for repair, and a later commit keeps the signal.
TEST(TZDBDiskPageManager, StateOneWithoutJournalStillNeedsRepair) {
    TDiskDatabase db;
    AddMarked(*db.pm, kA, 1);
    db.pm->ApplyChanges(kA);
    db.pm.reset();
    std::vector<uint8_t> state = {1};
    WriteFileBytes(db.path, kHeaderState, state);
    EXPECT_TRUE(db.Reopen());
    AddMarked(*db.pm, kA, 3);
    db.pm->ApplyChanges(kA);
    EXPECT_EQ(db.StoredState(), 1);
    EXPECT_TRUE(db.Reopen());
}

TEST(TZDBDiskPageManager, CommitWithPinnedPagesWritesNothing) {
    TDiskDatabase db;
    const int32_t n = AddMarked(*db.pm, kA, 1);
    db.pm->ApplyChanges(kA);
    AddMarked(*db.pm, kA, 2);
    TZDBPageGuard held = TZDBPageGuard::Get(*db.pm, kA, n, false, ptAny);
    const std::vector<uint8_t> before =
        ReadFileBytes(db.path, 0, static_cast<size_t>(FileSize(db.path)));
    EXPECT_ZDB_ERROR(db.pm->ApplyChanges(kA), "Some session pages are not released", 20152);
    // Not even the State byte was touched.
    EXPECT_EQ(ReadFileBytes(db.path, 0, before.size()), before);
}

TEST(TZDBDiskPageManager, CommitWithNothingToWriteTakesNoLock) {
    TDiskDatabase db;
    AddMarked(*db.pm, kA, 1);
    db.pm->ApplyChanges(kA);
    db.Reopen(true);
    const int32_t n = 2;
    Marker(*db.pm, kA, n); // a read leaves nothing to commit

    TForeignDatabaseLock foreign(db.path);
    db.pm->ApplyChanges(kA);
    db.pm->ApplyChanges(7); // a session never seen
    EXPECT_EQ(db.StoredChangeCounter(), 1);

    Remark(*db.pm, kA, n, 9);
    EXPECT_ZDB_ERROR(db.pm->ApplyChanges(kA), "Database is locked", 20213);
    EXPECT_EQ(db.StoredState(), 2);
    EXPECT_ZDB_ERROR(db.pm->GetPageCount(), "Database is locked", 20236);
}

TEST(TZDBDiskPageManager, RollbackReturnsEveryAllocatedPage) {
    TDiskDatabase db;
    for (uint8_t i = 0; i < 10; ++i)
        AddMarked(*db.pm, kA, i); // pages 2..11, the file grew to 14 pages
    db.pm->CancelChanges(kA);
    EXPECT_EQ(db.StoredLastUsedPage(), -1);
    EXPECT_EQ(db.pm->FreeSpace().AllocatePage(), 2);
}

TEST(TZDBDiskPageManager, EncryptedPagesStayReadableAfterTheCipherChanges) {
    const TZDBPassword password("secret", 0);
    TDiskDatabase db(4096, password);
    const int32_t first = AddMarked(*db.pm, kA, 0x41);
    db.pm->ApplyChanges(kA);
    {
        // Stored enciphered, with its cipher id and the CRC of the plain data.
        const std::vector<uint8_t> stored = db.StoredPage(first);
        EXPECT_NE(stored[40], 0x41);
        EXPECT_EQ(stored[20], 0);
        std::vector<uint8_t> plain(4056, 0x41);
        EXPECT_EQ(zdb::LoadLE<uint32_t>(stored.data() + 14),
                  ZDBCrc32(0, plain.data(), plain.size()));
        // The cached copy stayed plain.
        EXPECT_EQ(Marker(*db.pm, kA, first), 0x41);
    }
    db.pm.reset();

    // The database now enciphers with Blowfish: the password check block is made for it.
    uint8_t block[TZDBCryptoBlock::Size];
    TZDBCryptoBlock::New(TZDBCipher(4, "secret")).Store(block);
    WriteFileBytes(db.path, 76, std::vector<uint8_t>(block, block + sizeof block));

    db.Reopen(false, TZDBPassword("secret", 0));
    EXPECT_EQ(db.pm->Front().CipherId(), 4);
    EXPECT_EQ(Marker(*db.pm, kA, first), 0x41);
    const int32_t second = AddMarked(*db.pm, kA, 0x42);
    db.pm->ApplyChanges(kA);
    EXPECT_EQ(db.StoredPage(second)[20], 4);
    EXPECT_EQ(db.StoredPage(first)[20], 0);

    db.Reopen(false, TZDBPassword("secret", 0));
    EXPECT_EQ(Marker(*db.pm, kA, first), 0x41);
    EXPECT_EQ(Marker(*db.pm, kA, second), 0x42);
}

TEST(TZDBDiskPageManager, PageChangedBehindTheEnginesBack) {
    struct Case {
        const char* name;
        TZDBPassword password;
    };
    for (const Case& c : {Case{"encrypted", TZDBPassword("secret", 5)}, Case{"plain", {}}}) {
        SCOPED_TRACE(c.name);
        TDiskDatabase db(4096, c.password);
        const int32_t n = AddMarked(*db.pm, kA, 0x30);
        db.pm->ApplyChanges(kA);
        db.pm.reset();
        std::vector<uint8_t> byte = ReadFileBytes(db.path, PageStart(n, 4096) + 1000, 1);
        byte[0] ^= 0x10;
        WriteFileBytes(db.path, PageStart(n, 4096) + 1000, byte);

        db.Reopen(false, c.password);
        if (c.password.IsEmpty()) {
            TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kA, n, false, ptTableRecord);
            EXPECT_EQ(page->Data()[1000 - 40], 0x30 ^ 0x10); // not detected
            continue;
        }
        EXPECT_ZDB_ERROR(db.pm->GetPage(kA, n, false, ptTableRecord),
                         "Decrypt page error. Check CRC failed. PageNo: 2", 30446);
        // Not kept: the next request checks again instead of handing out a garbled page.
        EXPECT_EQ(db.pm->Cache().Find(n), nullptr);
        EXPECT_ZDB_ERROR(db.pm->GetPage(kA, n, false, ptAny),
                         "Decrypt page error. Check CRC failed. PageNo: 2", 30446);
    }
}

TEST(TZDBDiskPageManager, StampWrapsBeforeTheFreedMark) {
    struct Case {
        int32_t before;
        int32_t stored;
    };
    for (const Case& c : {Case{0x7FFFFFFB, 0x7FFFFFFC}, Case{0x7FFFFFFC, 0}, Case{0x7FFFFFFD, 0},
                          Case{0x7FFFFFFE, 0}, Case{17, 18}}) {
        TDiskDatabase db;
        {
            TZDBPageGuard page = TZDBPageGuard::Add(*db.pm, kA, ptTableRecord);
            page->PageHeader().SetChangeStamp(c.before);
        }
        db.pm->ApplyChanges(kA);
        EXPECT_EQ(ReadFileInt32(db.path, PageStart(2, 4096) + 4), c.stored) << c.before;
    }
    TDiskDatabase db;
    {
        TZDBPageGuard page = TZDBPageGuard::Add(*db.pm, kA, ptTableRecord);
        page->PageHeader().SetChangeStamp(0x7FFFFFFF);
    }
    EXPECT_ZDB_ERROR(db.pm->ApplyChanges(kA), "Integer overflow", 30449);
}

TEST(TZDBDiskPageManager, FailedWriteLeavesThePlainPageInTheCache) {
    TDiskDatabase db(4096, TZDBPassword("secret", 0));
    const int status = InChild([&] {
        const int32_t n = AddMarked(*db.pm, kA, 0x77);
        const TZDBPage* page = db.pm->FindSession(kA)->DirtyPages.Find(n);
        const int32_t stamp = page->PageHeader().ChangeStamp();
        // Writes past the start of the page now fail (EFBIG) instead of reaching the file.
        LimitFileSize(PageStart(n, 4096));
        if (const int failure = CommitFailsToWrite(*db.pm)) return failure;
        if (page->Data()[0] != 0x77 || page->Data()[4055] != 0x77)
            return 4; // ciphertext in the cache
        if (page->PageHeader().ChangeStamp() != stamp) return 5;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(TZDBDiskPageManager, MultiUserCacheValidationByStamps) {
    TDiskDatabase db;
    const int32_t n = AddMarked(*db.pm, kA, 1);
    AddMarked(*db.pm, kA, 0xEE); // keeps the file from shrinking when n is freed
    db.pm->ApplyChanges(kA);
    db.pm.reset();
    auto writer = db.Open(true);
    auto reader = db.Open(true);
    ASSERT_TRUE(reader->MultiUser());

    const auto* table = reinterpret_cast<const TZDBTableData*>(&db);
    TZDBDiskTablePagesCacheManager& dtpc = reader->DTPC();
    auto lockTable = [&](int32_t stamp) {
        dtpc.AddReadLock(kA, table);
        dtpc.SetTableStamp(kA, table, stamp);
    };
    dtpc.PushTable(kA, table);
    lockTable(100);
    EXPECT_EQ(Marker(*reader, kA, n, true), 1);

    Remark(*writer, kA, n, 2);
    writer->ApplyChanges(kA);
    // Same table stamp: the cached page is trusted without touching the disk.
    EXPECT_EQ(Marker(*reader, kA, n, true), 1);
    // A new locking period brings a new stamp: the page's stored stamp differs, it is re-read.
    dtpc.RemoveReadLock(kA, table);
    lockTable(101);
    EXPECT_EQ(Marker(*reader, kA, n, true), 2);

    // Freed by the other process: the cached page is neither trusted nor kept.
    writer->RemovePage(kA, n);
    writer->ApplyChanges(kA);
    dtpc.RemoveReadLock(kA, table);
    lockTable(102);
    EXPECT_ZDB_ERROR(reader->GetPage(kA, n, true, ptTableRecord),
                     "Cannot read page. It is freed or beyond the end of the file. PageNo: 2",
                     20153);
    EXPECT_EQ(reader->Cache().Find(n), nullptr);
}

TEST(TZDBDiskPageManager, SingleUserAlwaysTrustsTheCache) {
    TDiskDatabase db;
    const int32_t n = AddMarked(*db.pm, kA, 1);
    db.pm->ApplyChanges(kA);
    EXPECT_EQ(Marker(*db.pm, kA, n, true), 1);
    WriteFileBytes(db.path, PageStart(n, 4096) + 40, {9});
    EXPECT_EQ(Marker(*db.pm, kA, n, true), 1);
}

TEST(TZDBDiskPageManager, BytesInsidePages) {
    TDiskDatabase db;
    const int32_t n = AddMarked(*db.pm, kSystem, 0);
    db.pm->ApplyChanges(kSystem);
    const uint8_t out[3] = {1, 2, 3};
    db.pm->WritePageBytes(out, n, 3, 4093);
    uint8_t in[3] = {};
    db.pm->ReadPageBytes(in, n, 3, 4093);
    EXPECT_EQ(std::vector<uint8_t>(in, in + 3), std::vector<uint8_t>(out, out + 3));
    EXPECT_ZDB_ERROR(db.pm->ReadPageBytes(in, n, 3, 4094),
                     "Error - invalid page offset = 4097, page size = 4096", 10476);
    EXPECT_ZDB_ERROR(db.pm->WritePageBytes(out, n, 3, 4094),
                     "Error - invalid page offset = 4097, page size = 4096", 10477);
    EXPECT_EQ(db.pm->ReadPageStamp(n), ReadFileInt32(db.path, PageStart(n, 4096) + 4));
    EXPECT_EQ(db.pm->ReadPageStamp(5000), 0x7FFFFFFF);

    db.Reopen(true);
    auto other = db.Open(true);
    ASSERT_TRUE(db.pm->LockPageByte(n, 50));
    EXPECT_TRUE(other->IsPageByteLocked(n, 50));
    EXPECT_TRUE(other->IsPageRegionLocked(n, 40, 20));
    EXPECT_FALSE(other->IsPageRegionLocked(n, 51, 20));
    EXPECT_FALSE(other->LockPageByte(n, 50));
    ASSERT_TRUE(db.pm->UnlockPageByte(n, 50));
    EXPECT_FALSE(other->IsPageByteLocked(n, 50));
}

TEST(TZDBDiskPageManager, DamagedPageHeaderType) {
    TDiskDatabase db;
    const int32_t n = AddMarked(*db.pm, kA, 1);
    db.pm->ApplyChanges(kA);
    db.pm.reset();
    WriteFileBytes(db.path, PageStart(n, 4096) + 8, {ptTableBlob, 0});
    db.Reopen();
    EXPECT_ZDB_ERROR(
        db.pm->GetPage(kA, n, false, ptTableRecord),
        "Invalid page type. Possibly data is corrupted. Expected type 10, but found 11", 20153);
    EXPECT_ZDB_ERROR(db.pm->GetPage(kA, 40, false, ptAny),
                     "Cannot read page. It is freed or beyond the end of the file. PageNo: 40",
                     20153);
}

TEST(TZDBDiskPageManager, ManyNewPagesComeFromAReserveGivenBackAtCommitAndRollback) {
    TDiskDatabase db;
    TDiskDatabase reference;
    std::vector<int32_t> expected;
    for (int i = 0; i < 300; ++i)
        expected.push_back(reference.pm->FreeSpace().AllocatePage());

    std::vector<int32_t> added;
    for (int i = 0; i < 200; ++i) {
        added.push_back(AddMarked(*db.pm, kA, static_cast<uint8_t>(i)));
        // Small sessions still take their numbers one at a time.
        if (i < 16) {
            EXPECT_EQ(db.pm->ReservedPageCount(), 0) << i;
        }
    }
    EXPECT_EQ(added, std::vector<int32_t>(expected.begin(), expected.begin() + 200));
    EXPECT_GT(db.pm->ReservedPageCount(), 0);
    EXPECT_GT(db.StoredLastUsedPage(), added.back());

    db.pm->ApplyChanges(kA);
    EXPECT_EQ(db.pm->ReservedPageCount(), 0);
    EXPECT_EQ(db.StoredLastUsedPage(), added.back());
    EXPECT_EQ(db.StoredState(), 2);

    for (int i = 0; i < 100; ++i)
        AddMarked(*db.pm, kA, 1);
    EXPECT_GT(db.pm->ReservedPageCount(), 0);
    db.pm->CancelChanges(kA);
    EXPECT_EQ(db.pm->ReservedPageCount(), 0);
    EXPECT_EQ(db.StoredLastUsedPage(), added.back());
    EXPECT_EQ(AddMarked(*db.pm, kA, 1), expected[200]);
    db.pm->CancelChanges(kA);

    // Closing gives back the reserve and the pages of a session left open: nothing stays taken.
    for (int i = 0; i < 40; ++i)
        AddMarked(*db.pm, 3, 1);
    ASSERT_GT(db.pm->ReservedPageCount(), 0);
    db.pm->CloseDatabase();
    EXPECT_EQ(db.StoredLastUsedPage(), added.back());
}

// Two processes add pages to one multi-user file at the same time, each in batches of reserved
// numbers, committing and rolling back in turns. Afterwards every page marked used in the map
// holds exactly one committed page, none is held twice, and no reserved number is left over.
TEST(TZDBDiskPageManager, TwoProcessesAllocatingAtOnceNeverShareAPage) {
    TDiskDatabase db;
    db.pm.reset();
    constexpr int32_t kPerRound = 150;
    constexpr int kRounds = 3;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    auto writer = [&](uint8_t process) {
        return StartChild([&] {
            char byte;
            if (read(go[0], &byte, 1) != 1) return 2;
            TZDBDiskPageManager pm;
            TZDBPassword password;
            bool multiUser = true, repairNeeded = false, readOnly = false;
            pm.OpenDatabase(db.path, password, multiUser, false, repairNeeded, readOnly);
            for (int round = 0; round < kRounds; ++round) {
                for (int32_t i = 0; i < kPerRound; ++i) {
                    TZDBPageGuard page = TZDBPageGuard::Add(pm, kA, ptTableRecord);
                    page->Data()[0] = process;
                    zdb::StoreLE<int32_t>(page->Data() + 1, round * kPerRound + i);
                }
                pm.ApplyChanges(kA);
                // A rolled-back batch in between: its pages and reserve go back to free space.
                for (int32_t i = 0; i < kPerRound / 2; ++i)
                    AddMarked(pm, kA, 0xEE);
                pm.CancelChanges(kA);
            }
            pm.CloseDatabase();
            return 0;
        });
    };
    const pid_t first = writer(1);
    const pid_t second = writer(2);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    const std::vector<int> status = {WaitChild(first), WaitChild(second)};
    close(go[0]);
    close(go[1]);
    ASSERT_EQ(status, (std::vector<int>{0, 0}));

    db.pm = db.Open(false);
    EXPECT_FALSE(db.lastRepairNeeded);
    TZDBDatabaseFreeSpaceManager& fsm = db.pm->FreeSpace();
    const int32_t pageCount = db.StoredPageCount();
    ASSERT_LT(pageCount, fsm.PagesPerPFS()); // one PFS page holds every bit
    const std::vector<uint8_t> pfs = db.StoredPage(0);
    std::set<std::pair<int, int32_t>> seen;
    int32_t highest = -1;
    for (int32_t n = 0; n < pageCount; ++n) {
        const bool used = pfs[40 + n / 8] >> (n % 8) & 1;
        if (fsm.IsMapPage(n)) {
            EXPECT_TRUE(used) << "map page " << n;
            continue;
        }
        if (!used) continue;
        highest = n;
        TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kA, n, false, ptAny);
        ASSERT_EQ(page->PageHeader().PageType(), ptTableRecord) << "used page " << n;
        const int process = page->Data()[0];
        const int32_t index = zdb::LoadLE<int32_t>(page->Data() + 1);
        EXPECT_TRUE(process == 1 || process == 2) << "page " << n;
        EXPECT_TRUE(seen.insert({process, index}).second)
            << "page " << n << " repeats " << process << "/" << index;
    }
    EXPECT_EQ(seen.size(), 2u * kRounds * kPerRound);
    EXPECT_EQ(db.StoredLastUsedPage(), highest);
}

// A multi-user writer dies in the middle of a commit (and another between commits) while two
// other processes go on adding, changing and reading pages. The survivors never stop: the first
// of them to take DatabaseLock after the death finds State 1 and rolls the dead commit back.
// Afterwards every page marked used is a survivor's committed page or one of the first pages,
// the page the dead commit freed among them.
TEST(TZDBDiskPageManager, SurvivorsRollBackAWriterKilledMidCommit) {
    TDiskDatabase db;
    const std::vector<int32_t> base = db.MarkedPages(kA, 4);
    db.pm.reset();
    constexpr int kRounds = 40;
    auto open = [&](TZDBDiskPageManager& pm) {
        TZDBPassword password;
        bool multiUser = true, repairNeeded = false, readOnly = false;
        pm.OpenDatabase(db.path, password, multiUser, false, repairNeeded, readOnly);
        TDiskDatabase::ShortenWaits(pm);
        pm.Front().Retry().Tries = 5000;
    };
    auto survivor = [&](uint8_t process) {
        return StartChild([&, process] {
            TZDBDiskPageManager pm;
            open(pm);
            std::vector<int32_t> mine;
            for (int round = 0; round < kRounds; ++round) {
                mine.push_back(AddMarked(pm, kA, process));
                pm.ApplyChanges(kA);
                Remark(pm, kA, mine.front(), process);
                pm.ApplyChanges(kA);
                for (int32_t n : mine)
                    if (Marker(pm, kA, n, true) != process) return 4;
                usleep(2000);
            }
            pm.CloseDatabase();
            return 0;
        });
    };
    const pid_t first = survivor(1);
    const pid_t second = survivor(2);
    usleep(20000);
    const int dead = InChild([&] {
        TDyingPageManager dying(TDyingPageManager::TPoint::AfterLastPageWrite);
        open(dying);
        for (int i = 0; i < 30; ++i)
            AddMarked(dying, kA, 0xDD);
        Remark(dying, kA, base[1], 0xDD);
        dying.RemovePage(kA, base[0]);
        dying.ApplyChanges(kA);
        return 3; // not reached
    });
    const int between = InChild([&]() -> int {
        TZDBDiskPageManager pm;
        open(pm);
        for (int i = 0; i < 30; ++i)
            AddMarked(pm, kA, 0xDE);
        _exit(0); // killed with pages taken and nothing committed
    });
    EXPECT_EQ(dead, 0);
    EXPECT_EQ(between, 0);
    const std::vector<int> status = {WaitChild(first), WaitChild(second)};
    ASSERT_EQ(status, (std::vector<int>{0, 0}));
    // Rolled back by the survivors, not only by the next opening.
    EXPECT_EQ(db.StoredState(), 2);

    EXPECT_FALSE(db.Reopen());
    for (size_t i = 0; i < base.size(); ++i)
        EXPECT_EQ(Marker(*db.pm, kA, base[i]), i) << i;
    const std::vector<uint8_t> pfs = db.StoredPage(0);
    std::map<int, int> owners;
    for (int32_t n = 2; n < db.StoredPageCount(); ++n) {
        if (!(pfs[40 + n / 8] >> (n % 8) & 1)) continue;
        const uint8_t marker = Marker(*db.pm, kA, n);
        ++owners[std::count(base.begin(), base.end(), n) ? -1 : marker];
    }
    EXPECT_EQ(owners, (std::map<int, int>{{-1, 4}, {1, kRounds}, {2, kRounds}}));
    EXPECT_TRUE(TZDBRollbackJournal::Existing(db.path).empty());
}

// A commit writes runs of consecutive pages with one call each: runs longer than one call, runs
// broken by removed pages and by pages the session did not touch, plain and enciphered. Every
// written page lands at its own place with its stamp advanced by one; removed pages are freed.
TEST(TZDBDiskPageManager, CommitWritesRunsOfConsecutivePages) {
    for (const TZDBPassword& password : {TZDBPassword(), TZDBPassword("secret", 0)}) {
        SCOPED_TRACE(password.IsEmpty() ? "plain" : "encrypted");
        TDiskDatabase db(4096, password);
        std::vector<int32_t> pages;
        for (int i = 0; i < 150; ++i)
            pages.push_back(AddMarked(*db.pm, kA, static_cast<uint8_t>(i)));
        db.pm->ApplyChanges(kA);
        db.Reopen(false, password);

        std::map<int32_t, int32_t> stampBefore;
        std::set<int32_t> removed;
        for (size_t i = 0; i < pages.size(); ++i) {
            const int32_t n = pages[i];
            if (i % 7 == 3) {
                db.pm->RemovePage(kA, n);
                removed.insert(n);
            } else if (i % 5 != 4) {
                stampBefore[n] = ReadFileInt32(db.path, PageStart(n, 4096) + 4);
                Remark(*db.pm, kA, n, static_cast<uint8_t>(i + 100));
            }
        }
        db.pm->ApplyChanges(kA);

        db.Reopen(false, password);
        for (size_t i = 0; i < pages.size(); ++i) {
            const int32_t n = pages[i];
            const int32_t stamp = ReadFileInt32(db.path, PageStart(n, 4096) + 4);
            if (removed.count(n)) {
                EXPECT_EQ(stamp, TZDBPageHeader::InvalidStamp) << n;
                continue;
            }
            const bool changed = stampBefore.count(n) > 0;
            EXPECT_EQ(Marker(*db.pm, kA, n), static_cast<uint8_t>(changed ? i + 100 : i)) << n;
            if (changed) {
                EXPECT_EQ(stamp, stampBefore[n] + 1) << n;
            }
        }
    }
}

// A commit whose write fails part way is undone: its pages are not half taken for written, the
// manager refuses to go on from a cache that holds pages of a commit that did not happen, and the
// database opens again as it was before the commit.
TEST(TZDBDiskPageManager, FailedCommitIsUndoneAndTheDatabaseMustBeReopened) {
    TDiskDatabase db(4096, TZDBPassword("secret", 0));
    const std::vector<int32_t> kept = db.MarkedPages(kA, 3);
    // The child's manager is its own: a manager shared over fork would share its journal's lock.
    db.pm.reset();
    const int status = InChild([&] {
        std::unique_ptr<TZDBDiskPageManager> pm = db.Open(false, TZDBPassword("secret", 0));
        std::vector<int32_t> pages;
        for (int i = 0; i < 150; ++i)
            pages.push_back(AddMarked(*pm, kA, static_cast<uint8_t>(i)));
        Remark(*pm, kA, kept[1], 0x99);
        const int32_t limitPage = pages[100];
        const rlimit saved = LimitFileSize(PageStart(limitPage, 4096));
        if (const int failure = CommitFailsToWrite(*pm)) return failure;
        setrlimit(RLIMIT_FSIZE, &saved);
        if (!pm->Failed()) return 4;
        for (auto use : {std::function<void()>([&] { pm->ApplyChanges(kA); }),
                         std::function<void()>([&] { Marker(*pm, kA, kept[0]); }),
                         std::function<void()>([&] { AddMarked(*pm, kA, 1); })}) {
            try {
                use();
                return 5;
            } catch (const EZDBException& e) {
                if (e.NativeError() != 20199) return 6;
            }
        }
        // Rolled back at once: the journal is gone.
        return OSFileExists(db.path + "-journal") ? 7 : 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_FALSE(db.Reopen(false, TZDBPassword("secret", 0)));
    EXPECT_EQ(db.StoredState(), 2);
    EXPECT_EQ(db.StoredLastUsedPage(), kept.back());
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(Marker(*db.pm, kA, kept[i]), i) << i;
}

namespace {

// A database of `count` committed record pages whose data starts with their index.
std::vector<int32_t> CommittedPages(TDiskDatabase& db, int count) {
    std::vector<int32_t> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(AddMarked(*db.pm, kA, static_cast<uint8_t>(i)));
    db.pm->ApplyChanges(kA);
    return pages;
}

} // namespace

// Misses in page order read the following pages ahead, in runs; misses out of order do not.
TEST(TZDBDiskPageManager, ReadingInPageOrderReadsAhead) {
    TDiskDatabase db;
    const std::vector<int32_t> pages = CommittedPages(db, 300);
    db.Reopen();
    for (size_t i = 0; i < pages.size(); ++i)
        ASSERT_EQ(Marker(*db.pm, kA, pages[i]), static_cast<uint8_t>(i)) << pages[i];
    db.Reopen();
    Marker(*db.pm, kA, pages[0]);
    Marker(*db.pm, kA, pages[1]);
    EXPECT_NE(db.pm->Cache().Find(pages[2]), nullptr);
    EXPECT_TRUE(db.pm->Cache().Find(pages[2])->ReadAhead);

    db.Reopen();
    for (size_t i : {200, 100, 50, 150})
        EXPECT_EQ(Marker(*db.pm, kA, pages[i]), static_cast<uint8_t>(i));
    EXPECT_EQ(db.pm->Cache().Count(), 4);
}

// A page read ahead is held to the same checks as one read on request: its type when it is
// first asked for, and a freed or damaged page is never kept, so asking for it reports why.
TEST(TZDBDiskPageManager, PagesReadAheadAreCheckedLikeAnyRead) {
    const TZDBPassword password("secret", 0);
    TDiskDatabase db(4096, password);
    const std::vector<int32_t> pages = CommittedPages(db, 40);
    // Reading pages 0..7 in order reads 6..14 ahead in one run.
    const int32_t typed = pages[8], freed = pages[10], damaged = pages[12];
    db.DamageForReadTests(kA, typed, freed, damaged);

    db.Reopen(false, password);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Marker(*db.pm, kA, pages[i]), i);
    ASSERT_NE(db.pm->Cache().Find(typed), nullptr);
    EXPECT_EQ(db.pm->Cache().Find(freed), nullptr);
    EXPECT_EQ(db.pm->Cache().Find(damaged), nullptr);
    EXPECT_NE(db.pm->Cache().Find(damaged + 1), nullptr);

    EXPECT_ZDB_ERROR(db.pm->GetPage(kA, typed, false, ptTableRecord),
                     Format("Invalid page type. Possibly data is corrupted. Expected type %d, "
                            "but found %d",
                            {int(ptTableRecord), int(ptTableIndex)}),
                     20153);
    EXPECT_EQ(db.pm->Cache().Find(typed), nullptr);
    {
        TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kA, typed, false, ptTableIndex);
        EXPECT_EQ(page->Data()[0], 8);
    }
    EXPECT_ZDB_ERROR(db.pm->GetPage(kA, freed, false, ptTableRecord),
                     Format("Cannot read page. It is freed or beyond the end of the file. "
                            "PageNo: %d",
                            {freed}),
                     20153);
    EXPECT_ZDB_ERROR(db.pm->GetPage(kA, damaged, false, ptTableRecord),
                     Format("Decrypt page error. Check CRC failed. PageNo: %d", {damaged}), 30446);
    for (int i = 13; i < 40; ++i)
        EXPECT_EQ(Marker(*db.pm, kA, pages[i]), i);
}

// Reading ahead never puts a stored copy in place of a session's own changes, and reaching the
// end of the file ends the run without an error.
TEST(TZDBDiskPageManager, ReadAheadLeavesDirtyPagesAndStopsAtTheEnd) {
    TDiskDatabase db;
    const std::vector<int32_t> pages = CommittedPages(db, 30);
    db.Reopen();
    Remark(*db.pm, kA, pages[5], 0xAB);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(Marker(*db.pm, kA, pages[i]), i == 5 ? 0xAB : i);
    EXPECT_EQ(Marker(*db.pm, 2, pages[5]), 5);
    db.pm->CancelChanges(kA);
    EXPECT_EQ(Marker(*db.pm, kA, pages[5]), 5);
}

// A shared file is not read ahead: other processes change pages at any time, and a copy read
// ahead could be stale by the time it is asked for.
TEST(TZDBDiskPageManager, SharedFileIsNotReadAhead) {
    TDiskDatabase db;
    const std::vector<int32_t> pages = CommittedPages(db, 40);
    db.Reopen(true);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Marker(*db.pm, kA, pages[i]), i);
    EXPECT_EQ(db.pm->Cache().Count(), 20);
}

// A rollback frees every page the session added, with its unused reserve, as one batch; when
// the batch cannot run (the lock is held elsewhere) nothing is freed and the rollback can be
// repeated.
TEST(TZDBDiskPageManager, RollbackFreesTheSessionsPagesInOneBatch) {
    TDiskDatabase db;
    const std::vector<int32_t> kept = CommittedPages(db, 3);
    db.Reopen(true); // shared, so that another holder can take the lock
    for (int i = 0; i < 500; ++i)
        AddMarked(*db.pm, kA, 1);
    ASSERT_GT(db.pm->ReservedPageCount(), 0);
    {
        TForeignDatabaseLock foreign(db.path);
        EXPECT_ZDB_ERROR(db.pm->CancelChanges(kA), "Database is locked", 20232);
    }
    EXPECT_EQ(db.pm->FindSession(kA)->AddedPages.size(), 500u);
    EXPECT_GT(db.StoredLastUsedPage(), kept.back() + 500);
    db.pm->CancelChanges(kA);
    EXPECT_EQ(db.pm->ReservedPageCount(), 0);
    EXPECT_TRUE(db.pm->FindSession(kA)->AddedPages.empty());
    EXPECT_EQ(db.StoredLastUsedPage(), kept.back());
    EXPECT_EQ(db.pm->FreeSpace().AllocatePage(), kept.back() + 1);
}
