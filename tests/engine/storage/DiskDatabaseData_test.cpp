// Registration of sessions with the disk database data: modes, connection slots across
// processes, commit and rollback.
#include "engine/storage/DiskDatabaseData.h"

#include "SystemFilesTestSupport.h"
#include "engine/storage/InternalDBTransactedAccessFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// WriteSomething and Commit take this as their session in ObjectIdsAndTheSystemSession, beside the
// ids that registration gives out.
constexpr int32_t kSystem = TZDBPageManager::SystemSession;

class DiskDatabase : public ::testing::Test {
protected:
    // dir is declared before path, so it exists when path is built from it; swapping the two
    // members would call File on an unconstructed directory. Tests that need other slots or a
    // password call CreateDatabaseFile again over this file.
    DiskDatabase() : path(dir.File("data.zdb")) { CreateDatabaseFile(path); }

    // What a rollback must leave as it was: the commit count, the highest page in use and every
    // page up to it except the free-space maps (allocation writes those at once, and a released
    // page leaves its extent marked "partly free" where it was "never written").
    struct TStoredState {
        int32_t ChangeCounter;
        int32_t LastUsedPage;
        std::vector<uint8_t> Pages;
        bool operator==(const TStoredState&) const = default;
    };
    TStoredState Stored() {
        // Stored compares pages 2 through LastUsedPage inclusive, so pages 0 and 1 stay out of the
        // comparison; with a last page of 5 that is pages 2 to 5, PageStart(6) - PageStart(2) = 4
        // × 4096 = 16384 bytes.
        const int32_t last = ReadFileInt32(path, kHeaderLastUsedPage);
        const int64_t from = PageStart(2, 4096);
        return {ReadFileInt32(path, kHeaderChangeCounter), last,
                ReadFileBytes(path, from, static_cast<size_t>(PageStart(last + 1, 4096) - from))};
    }
    // Whether some process other than the caller has the file open without sharing.
    bool FileIsFree() {
        TOSFile alone;
        // A zero return means the unshared open succeeded, which only happens when no one else
        // still holds the file.
        return alone.Open(path, TOSAccess::ReadWrite, TOSShare::None) == 0;
    }

    TTestTempDir dir;
    std::string path;
};

// Writes a transacted file under the session; returns its start page.
int32_t WriteSomething(TZDBDiskDatabaseData& data, int32_t session, size_t size) {
    TZDBInternalDBTransactedAccessFile file(data.PageManager(), ptTableMetaData);
    file.Create(session);
    const std::vector<uint8_t> bytes(size, 0x5A);
    // Every byte is 0x5A and starts at offset 0; the 5000- and 9000-byte writes below are larger
    // than one 4096-byte page.
    file.WriteFile(session, bytes.data(), 0, 0, static_cast<int32_t>(size));
    return file.StartPage();
}

} // namespace

TEST_F(DiskDatabase, SingleUserSessionsShareTheFileAndTheLastOneClosesIt) {
    // The last two arguments are the page size and extent size, as the refusal message in
    // CreatingOverAnOpenObjectIsRefused shows.
    TZDBDiskDatabaseData data(path, false, kDefaultSlots, {}, 4096, 8);
    TZDBSessionRegistration first;
    TZDBSessionRegistration second;
    data.RegisterSession(first);
    data.RegisterSession(second);
    EXPECT_TRUE(data.IsOpen());
    EXPECT_FALSE(data.MultiUser());
    EXPECT_FALSE(data.ReadOnly());
    // Single-user sessions all share slot 0 but are told apart by their session ids.
    EXPECT_EQ(first.ConnectionSlot, 0);
    EXPECT_EQ(second.ConnectionSlot, 0);
    EXPECT_EQ(first.SessionID, 0);
    EXPECT_EQ(second.SessionID, 1);
    EXPECT_EQ(data.MaxConnections(), kDefaultSlots);

    data.UnregisterSession(first);
    EXPECT_TRUE(data.IsOpen());
    TZDBSessionRegistration third;
    data.RegisterSession(third);
    EXPECT_EQ(third.SessionID, 0) << "the lowest free id is given again";
    data.UnregisterSession(second);
    data.UnregisterSession(third);
    EXPECT_FALSE(data.IsOpen());
    EXPECT_TRUE(FileIsFree());
}

TEST_F(DiskDatabase, MultiUserSessionsGetTheirOwnSlotsUpToMaxConnections) {
    // The file is made again with 3 slots, so the fourth multi-user registration has none left and
    // fails with 20094.
    CreateDatabaseFile(path, 3);
    TZDBDiskDatabaseData data(path, false, 3, {}, 4096, 8);
    ShortenWaits(data);
    std::vector<TZDBSessionRegistration> sessions(4);
    for (int i = 0; i < 3; ++i) {
        sessions[i].MultiUser = true;
        data.RegisterSession(sessions[i]);
        EXPECT_EQ(sessions[i].ConnectionSlot, i);
    }
    sessions[3].MultiUser = true;
    EXPECT_ZDB_ERROR(data.RegisterSession(sessions[3]),
                     "Cannot connect session. Maximum connections quantity exceeded or database "
                     "is open in single-user mode",
                     20094);
    // Giving back slot 1 lets the refused registration succeed on a second try, on that same slot.
    data.UnregisterSession(sessions[1]);
    data.RegisterSession(sessions[3]);
    EXPECT_EQ(sessions[3].ConnectionSlot, 1) << "a slot given back is taken again";
    for (int i : {0, 2, 3})
        data.UnregisterSession(sessions[i]);
}

TEST_F(DiskDatabase, OneProcessCannotMixModes) {
    TZDBDiskDatabaseData data(path, false, kDefaultSlots, {}, 4096, 8);
    TZDBSessionRegistration multi;
    multi.MultiUser = true;
    // The first registration fixes the process at multi-user; a default registration after it is
    // refused with 20235.
    data.RegisterSession(multi);
    TZDBSessionRegistration single;
    EXPECT_ZDB_ERROR(data.RegisterSession(single),
                     "Cannot open database in multi-user and signle-user mode at the same time",
                     20235);
    EXPECT_TRUE(data.IsOpen()) << "the first session is unaffected";
    data.UnregisterSession(multi);
}

TEST_F(DiskDatabase, AnotherProcessInMultiUserModeGetsAnotherSlot) {
    TDatabaseUser mine(path, true);
    ASSERT_EQ(mine.Slot(), 0);
    // The child's registration returns slot 1 because this process still holds slot 0.
    const int slot = RunChild([&] {
        TDatabaseUser theirs(path, true);
        return theirs.Slot();
    });
    EXPECT_EQ(slot, 1);
}

TEST_F(DiskDatabase, ASingleUserProcessHoldsEverySlot) {
    TDatabaseUser mine(path, false);
    EXPECT_FALSE(mine.data.ReadOnly());
    EXPECT_TRUE(mine.data.PageManager().ReadsInPlace()) << "nobody else can change the file";
    const int status = RunChild([&] {
        try {
            TDatabaseUser theirs(path, true);
        } catch (const EZDBException& e) {
            // The child exits 0 only for a refusal with native error 20094, 2 for any other error,
            // and 1 if it connected at all.
            return e.NativeError() == 20094 ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(status, 0) << "a multi-user connection finds no free slot";
}

TEST_F(DiskDatabase, ASingleUserOpeningBesideAMultiUserProcessIsReadOnly) {
    TDatabaseUser mine(path, true);
    EXPECT_FALSE(mine.data.PageManager().ReadsInPlace()) << "other processes may change the file";
    const int status = RunChild([&] {
        TDatabaseUser theirs(path, false);
        // The multi-user process may still cut the file: its pages are not read in place.
        return theirs.data.ReadOnly() && !theirs.data.PageManager().ReadsInPlace() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    // After the single-user process left, the slots it could not take are not held by anyone.
    const int slot = RunChild([&] { return TDatabaseUser(path, true).Slot(); });
    EXPECT_EQ(slot, 1);
}

TEST_F(DiskDatabase, AnExclusiveOpeningKeepsOthersOut) {
    TDatabaseUser mine(path, true, true);
    EXPECT_FALSE(mine.data.MultiUser()) << "exclusive means single-user";
    for (bool multiUser : {true, false}) {
        const int status = RunChild([&] {
            try {
                // Both modes are refused while the exclusive opening is alive.
                TDatabaseUser theirs(path, multiUser);
            } catch (const EZDBException&) {
                return 0;
            }
            return 1;
        });
        EXPECT_EQ(status, 0) << "multi-user " << multiUser;
    }
}

TEST_F(DiskDatabase, AFileTheUserCannotWriteOpensSingleUserAndReadOnly) {
    ::chmod(path.c_str(), 0444);
    ::chmod(dir.File("").c_str(), 0755);
    // Root writes read-only files anyway, so the checks run as an unprivileged user.
    const int status = RunChild([&] {
        // When run as root, the child drops to user and group 65534; exit status 77 asks the
        // parent to skip instead of fail.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 77;
        if (::access(path.c_str(), R_OK) != 0) return 77;
        TZDBDiskDatabaseData data(path, false, kDefaultSlots, {}, 4096, 8);
        TZDBSessionRegistration first;
        first.MultiUser = true;
        data.RegisterSession(first);
        EXPECT_TRUE(data.ReadOnly());
        EXPECT_FALSE(data.PageManager().ReadsInPlace());
        // The request for multi-user was turned into single-user, so the second multi-user request
        // now conflicts with the mode in force.
        EXPECT_FALSE(first.MultiUser) << "the registration learns the mode in force";
        TZDBSessionRegistration second;
        second.MultiUser = true;
        EXPECT_ZDB_ERROR(data.RegisterSession(second),
                         "Cannot open database in multi-user and signle-user mode at the same time",
                         20235);
        data.UnregisterSession(first);
        // Expectations that fail in the child do not reach the parent's result, so the child
        // reports them through its exit status.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    if (status == 77) GTEST_SKIP() << "no unprivileged user who can read the file";
    EXPECT_EQ(status, 0) << "the checks in the unprivileged child failed (see above)";
}

TEST_F(DiskDatabase, AFailedOpeningLeavesTheObjectClosedAndReusable) {
    // The file stores password "right" with cipher id 1.
    CreateDatabaseFile(path, kDefaultSlots, TZDBPassword("right", 1));
    TZDBDiskDatabaseData wrong(path, false, kDefaultSlots, TZDBPassword("wrong", 1), 4096, 8);
    TZDBSessionRegistration registration;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The same object is refused twice with 30445, showing that a failed opening leaves it
        // closed and able to try again.
        EXPECT_ZDB_ERROR(wrong.RegisterSession(registration),
                         "Cannot open database because incorrect password", 30445);
        EXPECT_FALSE(wrong.IsOpen());
    }
    EXPECT_TRUE(FileIsFree());

    // This object asks for cipher id 0; once open it reports 1, the id stored in the file.
    TZDBDiskDatabaseData right(path, false, kDefaultSlots, TZDBPassword("right", 0), 4096, 8);
    right.RegisterSession(registration);
    EXPECT_TRUE(right.IsEncrypted());
    EXPECT_EQ(right.Password().CipherId(), 1) << "the stored cipher id is taken back";
    right.UnregisterSession(registration);
}

TEST_F(DiskDatabase, CommitsWriteOnlyWhatChangedAndRollbacksLeaveTheFileAsItWas) {
    TDatabaseUser user(path, false);
    TZDBDiskDatabaseData& data = user.data;
    const int32_t counter = ReadFileInt32(path, kHeaderChangeCounter);
    data.Commit(user.Session(), true);
    // A commit with no pending writes leaves the commit count unchanged.
    EXPECT_EQ(ReadFileInt32(path, kHeaderChangeCounter), counter) << "nothing to write";

    WriteSomething(data, user.Session(), 5000);
    data.Commit(user.Session(), true);
    // One commit with changes raises the count by exactly one.
    EXPECT_EQ(ReadFileInt32(path, kHeaderChangeCounter), counter + 1);

    const TStoredState before = Stored();
    const int32_t start = WriteSomething(data, user.Session(), 9000);
    // The 9000-byte write is undone, so the header fields and the compared pages must match the
    // snapshot.
    data.Rollback(user.Session());
    EXPECT_TRUE(Stored() == before);
    data.Commit(user.Session(), false);
    EXPECT_TRUE(Stored() == before) << "the rolled-back pages are gone for good";
    // The next write gets the same start page the rolled-back write had, so its pages were
    // released and are handed out again.
    EXPECT_EQ(WriteSomething(data, user.Session(), 10), start) << "and free again";
}

TEST_F(DiskDatabase, ASessionThatLeavesGivesUpWhatItDidNotCommit) {
    TZDBDiskDatabaseData data(path, false, kDefaultSlots, {}, 4096, 8);
    TZDBSessionRegistration keeper;
    TZDBSessionRegistration leaver;
    data.RegisterSession(keeper);
    data.RegisterSession(leaver);
    const TStoredState before = Stored();
    // The leaver's write is never committed before it unregisters.
    WriteSomething(data, leaver.SessionID, 100);
    const int32_t id = leaver.SessionID;
    data.UnregisterSession(leaver);

    TZDBSessionRegistration next;
    data.RegisterSession(next);
    // Session ids go to the lowest free one, so the new session reuses the leaver's id.
    ASSERT_EQ(next.SessionID, id);
    data.Commit(next.SessionID, false);
    // Committing under the reused id writes none of the leaver's data: the stored state is the
    // snapshot from before its write.
    EXPECT_TRUE(Stored() == before);
    data.UnregisterSession(next);
    data.UnregisterSession(keeper);
}

TEST_F(DiskDatabase, ObjectIdsAndTheSystemSession) {
    TDatabaseUser user(path, false);
    const int32_t first = user.data.NextObjectID();
    // Each call to NextObjectID gives the previous id plus one.
    EXPECT_EQ(user.data.NextObjectID(), first + 1);
    const int32_t start = WriteSomething(user.data, kSystem, 10);
    user.data.Commit(kSystem, false);
    // After the commit, byte 8 of the file's start page on disk holds the page type it was created
    // with.
    EXPECT_EQ(ReadFileBytes(path, PageStart(start, 4096) + 8, 1)[0], ptTableMetaData);
}

TEST_F(DiskDatabase, CreatingOverAnOpenObjectIsRefused) {
    TDatabaseUser user(path, false);
    // While user holds the database open, CreateDatabase on the same path is refused with 10461.
    EXPECT_ZDB_ERROR(user.data.CreateDatabase(), "Error - database file " + path + " is in use.",
                     10461);
    TZDBDiskDatabaseData big(dir.File("big.zdb"), false, 5, {}, 70000, 8);
    // A page size of 70000 is refused with 20239.
    EXPECT_ZDB_ERROR(big.CreateDatabase(),
                     "Invalid database parameters. PageSize = 70000, ExtentSize = 8", 20239);
}
