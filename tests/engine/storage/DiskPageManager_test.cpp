#include "engine/storage/DiskPageManager.h"

#include "PageTestSupport.h"
#include "engine/base/Bytes.h"
#include "engine/base/ZDBCrc32.h"
#include "engine/crypto/ZDBCipher.h"
#include "engine/storage/CryptoBlock.h"
#include "engine/storage/PageGuard.h"

#include <gtest/gtest.h>

#include <csignal>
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

// A disk page manager that dies (like a killed process) at a chosen point of a commit.
class TDyingPageManager : public TZDBDiskPageManager {
public:
    enum class TPoint { BeforeFirstPageWrite, AfterLastPageWrite };
    explicit TDyingPageManager(TPoint point) : point_(point) {}

    void InternalWritePage(TZDBPage& page) override {
        if (point_ == TPoint::BeforeFirstPageWrite) _exit(0);
        TZDBDiskPageManager::InternalWritePage(page);
    }
    // Removed pages are freed after every page was written.
    void InternalRemovePage(int32_t pageNo) override {
        if (point_ == TPoint::AfterLastPageWrite) _exit(0);
        TZDBDiskPageManager::InternalRemovePage(pageNo);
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

TEST(TZDBDiskPageManager, CrashDuringCommitIsSeenAtNextOpen) {
    for (auto point : {TDyingPageManager::TPoint::BeforeFirstPageWrite,
                       TDyingPageManager::TPoint::AfterLastPageWrite}) {
        TDiskDatabase db;
        const int32_t old = AddMarked(*db.pm, kA, 1);
        db.pm->ApplyChanges(kA);
        db.pm.reset();

        const int status = InChild([&] {
            TDyingPageManager dying(point);
            TZDBPassword password;
            bool multiUser = false, repair = false, readOnly = false;
            dying.OpenDatabase(db.path, password, multiUser, false, repair, readOnly);
            AddMarked(dying, kA, 2);
            dying.RemovePage(kA, old);
            dying.ApplyChanges(kA);
            return 3; // not reached
        });
        ASSERT_EQ(status, 0);
        EXPECT_EQ(db.StoredState(), 1);
        EXPECT_TRUE(db.Reopen());

        // A later commit keeps the signal: the file still holds a broken commit.
        AddMarked(*db.pm, kA, 3);
        db.pm->ApplyChanges(kA);
        EXPECT_EQ(db.StoredState(), 1);
        EXPECT_TRUE(db.Reopen());
    }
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
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(PageStart(n, 4096)),
                           static_cast<rlim_t>(PageStart(n, 4096))};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            db.pm->ApplyChanges(kA);
            return 2;
        } catch (const EZDBException& e) {
            if (e.NativeError() != 10469) return 3;
        }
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

    // Closing gives back the reserve of a session left open (its own pages stay marked used).
    int32_t highest = -1;
    for (int i = 0; i < 40; ++i)
        highest = AddMarked(*db.pm, 3, 1);
    ASSERT_GT(db.pm->ReservedPageCount(), 0);
    db.pm->CloseDatabase();
    EXPECT_EQ(db.StoredLastUsedPage(), highest);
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
