/*
 * Tests the database front against real files. The tests check the 380-byte front area that
 * CreateDatabase writes, the password check on open for each cipher, the modes and repair flag
 * that OpenDatabase reports, a database found after unrelated bytes, the fixed lock bytes, the
 * object id counter, read-only openers, and growing and shrinking. Create makes and closes a new
 * file. Open sets the retry values and passes the mode flags by reference, so TOpenResult holds
 * what the open wrote back into them. ChildCanLock asks another process whether a byte is free,
 * which shows whether the front really holds a lock.
 */
#include "engine/storage/DatabaseFront.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBCrc32.h"
#include "engine/crypto/ZDBCipher.h"
#include "engine/storage/DatabasePassword.h"
#include "engine/storage/FrontTestSupport.h"
#include "platform/os/TestChild.h"
#include "platform/os/TestTempDir.h"

#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using zdb::LoadLE;
using zdb::StoreLE;

namespace {

// The fields are in-out flags: OpenDatabase can turn multiUser and readOnly into what it actually
// granted, and it sets repairNeeded.
struct TOpenResult {
    bool multiUser;
    bool repairNeeded;
    bool readOnly;
};

class DatabaseFrontTest : public ::testing::Test {
protected:
    void SetUp() override { path = dir.File("test.zdb"); }

    // CreateDatabase takes the extent size before the page size, the reverse of this helper's
    // parameter order.
    void Create(const TZDBPassword& password = {}, uint16_t pageSize = 4096,
                uint16_t extentSize = 8) {
        TZDBDatabaseFront front;
        front.CreateDatabase(path, password, extentSize, pageSize);
        front.CloseDatabase();
    }

    TOpenResult Open(TZDBDatabaseFront& front, TZDBPassword password = {}, bool multiUser = true,
                     bool exclusive = false, bool readOnly = false) {
        front.Retry() = {3, 1};
        // repairNeeded starts false; multiUser and readOnly start as requested and may be changed
        // by the open.
        TOpenResult r{multiUser, false, readOnly};
        front.OpenDatabase(path, password, r.multiUser, exclusive, r.repairNeeded, r.readOnly);
        return r;
    }

    // Whether another process can lock the byte through a handle of its own.
    bool ChildCanLock(int64_t offset) {
        const int status = RunInChild([&] {
            TZDBDatabaseFile other;
            other.OpenFile(path, TOSAccess::ReadWrite, TOSShare::ReadWrite);
            return other.LockByte(1, offset) ? 0 : 1;
        });
        EXPECT_TRUE(status == 0 || status == 1) << "child failed with " << status;
        return status == 0;
    }

    TTestTempDir dir;
    std::string path;
};

TEST_F(DatabaseFrontTest, NewFileHasTheFrontAreaByteForByte) {
    Create({}, 1024, 16);
    const std::vector<uint8_t> b = ReadAllBytes(path);
    // An empty database is only the front area. It has a 76-byte header, then a crypto block whose
    // size (280) is stored at 76, so it runs 76–356. Next comes a lock area whose size (20) is
    // stored at 356, so it runs 356–376. Last is a 4-byte object counter at 376, giving 376 + 4 =
    // 380.
    ASSERT_EQ(b.size(), 380u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 16), "ZDBSTORAGEFILE01");
    EXPECT_EQ(LoadLE<int16_t>(&b[16]), 76);
    EXPECT_EQ(LoadLE<double>(&b[18]), 5.11);
    EXPECT_EQ(LoadLE<uint16_t>(&b[26]), 1024);
    EXPECT_EQ(LoadLE<uint16_t>(&b[28]), 16);
    EXPECT_EQ(LoadLE<int32_t>(&b[30]), 0);  // PageCount
    EXPECT_EQ(LoadLE<int32_t>(&b[34]), -1); // LastUsedPage
    EXPECT_EQ(LoadLE<int32_t>(&b[38]), 0);  // ChangeCounter
    // State 2 is the value that needs no repair, as the state table in OpenReportsModesAndRepair
    // shows.
    EXPECT_EQ(b[42], 2);                    // State
    EXPECT_EQ(b[43], 0);                    // Encrypted
    EXPECT_EQ(LoadLE<int16_t>(&b[76]), 280);
    EXPECT_EQ(LoadLE<int16_t>(&b[356]), 20);
    EXPECT_EQ(LoadLE<int32_t>(&b[376]), 0); // ObjectCounter
    // Sample bytes across the header, the unencrypted crypto block and the lock area are all zero.
    for (size_t i : {44, 60, 75, 79, 100, 335, 340, 355, 358, 375})
        EXPECT_EQ(b[i], 0) << "reserved byte " << i;
}

TEST_F(DatabaseFrontTest, EncryptedFileStoresTheEncipheredCheckBlock) {
    Create(TZDBPassword("secret", 4));
    const std::vector<uint8_t> b = ReadAllBytes(path);
    ASSERT_EQ(b.size(), 380u);
    EXPECT_EQ(b[43], 0xFF);
    EXPECT_EQ(b[78], 4);
    // Bytes 80–336 (256 bytes) are the enciphered check block. Decrypted with the right password,
    // their CRC32 must equal the value stored at 336.
    std::vector<uint8_t> check(b.begin() + 80, b.begin() + 336);
    TZDBCipher(4, "secret").Decrypt(check.data(), check.size());
    EXPECT_EQ(ZDBCrc32(0, check.data(), check.size()), LoadLE<uint32_t>(&b[336]));
    for (uint8_t c : check)
        EXPECT_LT(c, 255);
}

TEST_F(DatabaseFrontTest, EveryCipherOpensWithItsPasswordOnly) {
    // Cipher ids 0 to 7 are valid; CreateRefusesBadParameters shows that 8 is refused.
    for (int id = 0; id < 8; ++id) {
        SCOPED_TRACE(ZDBCipherName(id));
        Create(TZDBPassword("pass word", static_cast<uint8_t>(id)));
        {
            TZDBDatabaseFront front;
            // The record names the next cipher id, yet the open succeeds. The id stored in the
            // file is used and written back into the record.
            TZDBPassword password("pass word", static_cast<uint8_t>((id + 1) % 8));
            TOpenResult r{true, false, false};
            front.OpenDatabase(path, password, r.multiUser, false, r.repairNeeded, r.readOnly);
            EXPECT_TRUE(front.IsEncrypted());
            EXPECT_EQ(front.CipherId(), id);
            EXPECT_EQ(password.CipherId(), id) << "the record takes the stored cipher id";
            EXPECT_FALSE(r.repairNeeded);
            EXPECT_EQ(front.Cipher(id).CipherId(), id);
        }
        // Near misses of the password (one letter changed, empty, a trailing space) each throw
        // 30445 and leave the front closed.
        for (const char* wrong : {"pass wore", "", "pass word "}) {
            TZDBDatabaseFront front;
            ExpectEngineError([&] { Open(front, TZDBPassword(wrong, 0)); }, 30445,
                              "Cannot open database because incorrect password");
            EXPECT_FALSE(front.IsOpen());
        }
    }
}

TEST_F(DatabaseFrontTest, CreateRefusesBadParametersBeforeTouchingTheFile) {
    // The file starts as three known bytes, so the check below shows that no refused create
    // touched it.
    WriteAllBytes(path, {1, 2, 3});
    TZDBDatabaseFront front;
    ExpectEngineError([&] { front.CreateDatabase(path, TZDBPassword("pw", 8), 8, 4096); }, 30444,
                      "Unknown cipher id: 8");
    // A page size of 40 only equals the 40-byte page header (4096 − 4056), and an extent size of 0
    // is refused the same way.
    ExpectEngineError([&] { front.CreateDatabase(path, {}, 8, 40); }, 20239,
                      "Invalid database parameters. PageSize = 40, ExtentSize = 8");
    ExpectEngineError([&] { front.CreateDatabase(path, {}, 0, 4096); }, 20239);
    EXPECT_EQ(ReadAllBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    front.CreateDatabase(path, {}, 8, 4096);
    // The successful create left the front open, so a second create throws 10461 and an open
    // throws 10462.
    ExpectEngineError([&] { front.CreateDatabase(path, {}, 8, 4096); }, 10461,
                      "Error - database file " + path + " is in use.");
    TZDBPassword password;
    bool multiUser = false, repair = false, readOnly = false;
    ExpectEngineError(
        [&] { front.OpenDatabase(path, password, multiUser, false, repair, readOnly); }, 10462);
}

TEST_F(DatabaseFrontTest, OpenReportsModesAndRepair) {
    Create();
    {
        TZDBDatabaseFront front;
        TOpenResult r = Open(front, {}, true, false);
        EXPECT_TRUE(r.multiUser);
        EXPECT_FALSE(r.readOnly);
        EXPECT_FALSE(r.repairNeeded);
        EXPECT_EQ(front.PageSize(), 4096);
        EXPECT_EQ(front.PageDataSize(), 4056);
        EXPECT_EQ(front.Header().ExtentSize, 8);
        // Pages start right after the 380-byte front area, so page 3 is at 380 + 3 × 4096 = 12668.
        EXPECT_EQ(front.PageOffset(0), 380);
        EXPECT_EQ(front.PageOffset(3), 380 + 3 * 4096);
        ExpectEngineError([&] { front.PageOffset(-1); }, 10471, "Invalid PageNo = -1");
    }
    {
        TZDBDatabaseFront front;
        TOpenResult r = Open(front, {}, true, true);
        // An exclusive open is single-user, and a second opener then fails in the system open with
        // 30364.
        EXPECT_FALSE(r.multiUser) << "an exclusive opening is single-user";
        TZDBDatabaseFront second;
        ExpectEngineError([&] { Open(second); }, 30364);
    }
    // Any state below 2 needs repair. A version of 2.98 needs repair and 2.99 does not, so the
    // cut-off lies between them. Each row sets both fields, so no earlier row's values carry over.
    for (auto [state, version, repair] : {std::tuple{2, 5.11, false},
                                          {1, 5.11, true},
                                          {0, 5.11, true},
                                          {2, 2.98, true},
                                          {2, 2.99, false}}) {
        SCOPED_TRACE(testing::Message() << "state " << state << " version " << version);
        std::vector<uint8_t> b = ReadAllBytes(path);
        b[42] = static_cast<uint8_t>(state);
        StoreLE<double>(&b[18], version);
        WriteAllBytes(path, b);
        TZDBDatabaseFront front;
        EXPECT_EQ(Open(front).repairNeeded, repair);
    }
}

TEST_F(DatabaseFrontTest, FileWithoutSignatureIsReportedWithWhatWasFound) {
    std::vector<uint8_t> junk(5000, 'Q');
    // In the reported signature, printable bytes appear as they are ('Q'), the others as '?'. When
    // the file is shorter than 16 bytes, as in the second check, the missing positions also show
    // as '?'.
    std::memcpy(junk.data(), "MZ\x90", 3);
    WriteAllBytes(path, junk);
    TZDBDatabaseFront front;
    ExpectEngineError([&] { Open(front); }, 10470,
                      "Invalid file format. Found signature: 'MZ?QQQQQQQQQQQQQ', expected: "
                      "'ZDBSTORAGEFILE01'");
    EXPECT_FALSE(front.IsOpen());
    WriteAllBytes(path, {'Z', 'D', 'B'});
    ExpectEngineError(
        [&] { Open(front); }, 10470,
        "Invalid file format. Found signature: 'ZDB?\?\?\?\?\?\?\?\?\?\?\?\?', expected: "
        "'ZDBSTORAGEFILE01'");
}

TEST_F(DatabaseFrontTest, DatabaseAppendedToAnotherFile) {
    // The database is encrypted with cipher 1 and opened with a record naming 0; the stored id is
    // used.
    Create(TZDBPassword("pw", 1));
    {
        TZDBDatabaseFront front;
        Open(front, TZDBPassword("pw", 0));
        // Two pages and id 1 are made before the bytes are copied, so both are in the image that
        // gets appended.
        front.GrowFile(2);
        front.WriteHeader();
        EXPECT_EQ(front.NextObjectID(), 1);
    }
    const size_t prefix = 12345;
    // The 12345 bytes of 0x90 hold no signature, so the open has to find the front after them.
    std::vector<uint8_t> host(prefix, 0x90);
    const std::vector<uint8_t> db = ReadAllBytes(path);
    host.insert(host.end(), db.begin(), db.end());
    WriteAllBytes(path, host);

    TZDBDatabaseFront front;
    Open(front, TZDBPassword("pw", 0));
    EXPECT_EQ(front.DatabaseOffset(), 12345);
    // The page area starts at 12345 + 380 = 12725, so page 1 is at 12725 + 4096 = 16821.
    EXPECT_EQ(front.PageAreaPosition(), 12345 + 380);
    EXPECT_EQ(front.PageOffset(1), 12345 + 380 + 4096);
    EXPECT_EQ(front.Header().PageCount, 2);
    // The counter carried over with the image, so the next id is 2.
    EXPECT_EQ(front.NextObjectID(), 2);

    // Every fixed lock lies at its place relative to the database, not to the file.
    ASSERT_TRUE(front.LockDatabase());
    // The database lock is taken at 12345 + 360 = 12705, not at byte 360 of the file, which stays
    // free.
    EXPECT_FALSE(ChildCanLock(12345 + 360));
    EXPECT_TRUE(ChildCanLock(360));
    ASSERT_TRUE(front.UnlockDatabase());
    EXPECT_TRUE(ChildCanLock(12345 + 360));
    front.LockTables();
    EXPECT_FALSE(ChildCanLock(12345 + 359));
    front.UnlockTables();

    // Growth is measured from the page area, so the host's bytes are never counted as pages.
    front.GrowFile(3);
    // Growing 2 pages by 3 gives 5 pages: 12725 + 5 × 4096 = 33205.
    EXPECT_EQ(front.File().GetSize(), 12345 + 380 + 5 * 4096);
    front.Header().LastUsedPage = 1;
    // With the last used page at 1, the tail is cut to 1 + 1 = 2 pages. The reload below confirms
    // that the new count was written to the file.
    front.TruncateFreeTail();
    EXPECT_EQ(front.Header().PageCount, 2);
    EXPECT_EQ(front.File().GetSize(), 12345 + 380 + 2 * 4096);
    front.ReadHeader();
    EXPECT_EQ(front.Header().PageCount, 2) << "the smaller page count was written";
}

TEST_F(DatabaseFrontTest, DatabaseLockIsReentrant) {
    Create();
    TZDBDatabaseFront front;
    Open(front);
    // Unlocking without holding the lock returns false.
    EXPECT_FALSE(front.UnlockDatabase()) << "nothing to unlock";
    ASSERT_TRUE(front.LockDatabase());
    ASSERT_TRUE(front.LockDatabase());
    ASSERT_TRUE(front.UnlockDatabase());
    // The database lock is counted: the byte is only given up when the number of unlocks matches
    // the number of locks.
    EXPECT_FALSE(ChildCanLock(360)) << "still held after the inner unlock";
    ASSERT_TRUE(front.UnlockDatabase());
    EXPECT_TRUE(ChildCanLock(360));
}

TEST_F(DatabaseFrontTest, LocksHeldByAnotherOpenerMakeTheWaitsFail) {
    Create();
    TZDBDatabaseFront holder, waiter;
    Open(holder);
    Open(waiter);
    holder.LockTables();
    // While another opener holds the tables lock, waiting fails with 20210. Unlocking a lock this
    // front does not hold fails with 20211.
    ExpectEngineError([&] { waiter.LockTables(); }, 20210, "Database tables are locked");
    ExpectEngineError([&] { waiter.UnlockTables(); }, 20211, "Cannot unlock database tables");
    holder.UnlockTables();
    waiter.LockTables();
    waiter.UnlockTables();

    // The holder locks the counter byte directly through its file handle, and the waiter's
    // NextObjectID fails with 30401 instead of waiting.
    ASSERT_TRUE(holder.File().LockByte(1, 376)); // ObjectCounterLock
    ExpectEngineError([&] { waiter.NextObjectID(); }, 30401,
                      "Cannot get NextObjectID. File area is Locked.");
    ASSERT_TRUE(holder.File().UnlockByte(1, 376));
    EXPECT_EQ(waiter.NextObjectID(), 1);

    ASSERT_TRUE(holder.LockDatabase());
    TZDBDatabaseFront third;
    // While the database lock is held, a new opener is refused with 20230 and left closed.
    ExpectEngineError([&] { Open(third); }, 20230, "Database is locked");
    EXPECT_FALSE(third.IsOpen());
}

TEST_F(DatabaseFrontTest, ObjectIdsAreIssuedOnceAndKept) {
    Create();
    {
        TZDBDatabaseFront front;
        Open(front);
        EXPECT_EQ(front.NextObjectID(), 1);
        EXPECT_EQ(front.NextObjectID(), 2);
        EXPECT_EQ(front.NextObjectID(), 3);
        // ReadObjectCounter gives the last id issued, as stored in the file.
        EXPECT_EQ(front.ReadObjectCounter(), 3);
    }
    TZDBDatabaseFront front;
    Open(front);
    // The reopened front goes on at 4, so the counter persisted.
    EXPECT_EQ(front.NextObjectID(), 4);
    front.CloseDatabase();
    // After CloseDatabase, each operation refuses with its own code.
    ExpectEngineError([&] { front.NextObjectID(); }, 30399, "Error - database file is not opened.");
    ExpectEngineError([&] { front.ReadHeader(); }, 10459);
    ExpectEngineError([&] { front.WriteHeader(); }, 10460);
}

TEST_F(DatabaseFrontTest, ReadOnlyOpenerGetsIdsAboveTheCounterAndWritesNothing) {
    Create();
    {
        TZDBDatabaseFront front;
        Open(front);
        for (int i = 0; i < 5; ++i)
            front.NextObjectID();
    }
    const std::vector<uint8_t> before = ReadAllBytes(path);
    TZDBDatabaseFront front;
    TOpenResult r = Open(front, {}, true, false, true);
    EXPECT_TRUE(r.readOnly);
    EXPECT_TRUE(front.IsReadOnly());
    for (int i = 0; i < 20; ++i) {
        // A read-only opener cannot write the counter, so each id lies above the stored 5 and at
        // most 10000 above it. The file bytes stay unchanged.
        const int32_t id = front.NextObjectID();
        EXPECT_GT(id, 5);
        EXPECT_LE(id, 5 + 10000);
    }
    ExpectEngineError([&] { front.WriteHeader(); }, 10462);
    EXPECT_EQ(ReadAllBytes(path), before);
}

// Runs `body` as a user who cannot write the database file: the current user when that is not
// root (the file is made read-only), else an unprivileged user in a child process, because root
// writes read-only files anyway.
void AsUserWhoCannotWrite(const std::string& dirPath, const std::string& file,
                          const std::function<void()>& body) {
    ::chmod(file.c_str(), 0444);
    // A user who is not root already cannot write a 0444 file. Root can, so the body runs as uid
    // and gid 65534 in a child process instead. The directory is opened to 0755 so that user can
    // reach the file.
    if (::geteuid() != 0) {
        body();
        return;
    }
    ::chmod(dirPath.c_str(), 0755);
    const int status = RunInChild([&] {
        // The group must be set before the user, because a process that has dropped root can no
        // longer change its group. Exit code 77 means the switch or the read access failed, and
        // the test is skipped.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::access(file.c_str(), R_OK) != 0)
            return 77;
        body();
        // Expectation failures inside the child do not reach the parent's result, so the child
        // reports them through its exit status.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    if (status == 77)
        GTEST_SKIP() << "cannot run as an unprivileged user who can read but not write the file";
    EXPECT_EQ(status, 0) << "the checks in the unprivileged child failed (see above)";
}

TEST_F(DatabaseFrontTest, FileTheUserCannotWriteOpensReadOnlyAndSingleUser) {
    Create();
    const std::vector<uint8_t> before = ReadAllBytes(path);
    AsUserWhoCannotWrite(dir.Path(), path, [&] {
        TZDBDatabaseFront front;
        // A read-write multi-user open of a file the user cannot write falls back to read-only and
        // single-user.
        TOpenResult r = Open(front, {}, true, false, false);
        EXPECT_TRUE(r.readOnly);
        EXPECT_FALSE(r.multiUser);
        EXPECT_GT(front.NextObjectID(), 0);
        front.LockTables(); // fixed locks still work through a read-only handle
        front.UnlockTables();
    });
    EXPECT_EQ(ReadAllBytes(path), before);
}

TEST_F(DatabaseFrontTest, ShrinkNeverCutsUsedPagesAndGrowChecksOverflow) {
    Create();
    TZDBDatabaseFront front;
    Open(front);
    front.GrowFile(10);
    // Ten pages, with pages 0 to 6 marked as in use.
    front.Header().LastUsedPage = 6;
    front.WriteHeader();
    EXPECT_EQ(front.File().GetSize(), 380 + 10 * 4096);
    // Shrinking by 2 takes 10 pages to 8, which is still above the 7 in use.
    front.ShrinkFile(2);
    EXPECT_EQ(front.Header().PageCount, 8);
    // Shrinking by 100 stops at the last used page + 1 = 7, leaving 380 + 7 × 4096 = 29052 bytes.
    front.ShrinkFile(100);
    EXPECT_EQ(front.Header().PageCount, 7) << "page 6 is in use";
    EXPECT_EQ(front.File().GetSize(), 380 + 7 * 4096);
    // The free tail is already empty, so truncating changes nothing.
    front.TruncateFreeTail();
    EXPECT_EQ(front.Header().PageCount, 7);
    front.Header().PageCount = 0x7FFFFFF0;
    // 0x7FFFFFF0 + 100 is beyond the int32 maximum of 0x7FFFFFFF, so GrowFile throws 30449.
    ExpectEngineError([&] { front.GrowFile(100); }, 30449, "Integer overflow");
}

} // namespace
