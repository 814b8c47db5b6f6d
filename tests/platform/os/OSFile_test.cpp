/*
 * Tests TOSFile's positioned and scattered I/O, its error codes, share modes and byte-range locks,
 * and the temp-file helpers. Each test opens its own handles on the ten-byte file the fixture
 * writes. Lock tests compare handles of one process with a handle opened in a forked child, whose
 * exit status carries the answer back.
 */
#include "platform/os/OSFile.h"

#include "platform/os/OSError.h"
#include "platform/os/OSFileSystem.h"
#include "platform/os/TestChild.h"
#include "platform/os/TestTempDir.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

class OSFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Byte i of the file is the digit i, which the offsets below rely on: reading four bytes
        // at offset 3 gives "3456".
        path = dir.File("data");
        TOSFile f;
        ASSERT_EQ(f.Open(path, TOSAccess::ReadWrite, TOSShare::None, TOSDisposition::CreateAlways),
                  0);
        ASSERT_EQ(f.WriteAt("0123456789", 10, 0), 0);
    }

    // Whether a fresh handle of another process can lock the range.
    bool ChildCanLock(int64_t offset, int64_t count) {
        // The child reports 0 when the lock is taken, 1 when it is refused and 2 when it cannot
        // open the file; any other status, including -1 from RunInChild, fails the expectation and
        // counts as not lockable.
        const int status = RunInChild([&] {
            TOSFile other;
            if (other.Open(path, TOSAccess::ReadWrite, TOSShare::ReadWrite) != 0) return 2;
            return other.LockRange(offset, count) == 0 ? 0 : 1;
        });
        EXPECT_TRUE(status == 0 || status == 1) << "child failed with " << status;
        return status == 0;
    }

    TTestTempDir dir;
    std::string path;
};

TEST_F(OSFileTest, PositionedIoTransfersWholeCountOrFails) {
    TOSFile f;
    ASSERT_EQ(f.Open(path, TOSAccess::ReadWrite, TOSShare::ReadWrite), 0);
    char buf[8] = {};
    EXPECT_EQ(f.ReadAt(buf, 4, 3), 0);
    EXPECT_EQ(std::string(buf, 4), "3456");
    size_t done = 0;
    // Eight bytes asked at offset 6, but only bytes 6..9 exist, so four arrive and the call still
    // returns ENODATA.
    EXPECT_EQ(f.ReadAt(buf, 8, 6, &done), ENODATA) << "a short read is an error";
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(f.ReadAt(buf, 1, -1), EINVAL);
    // Writing two bytes at offset 20 of a ten-byte file extends it to 22 bytes.
    EXPECT_EQ(f.WriteAt("xy", 2, 20), 0);
    int64_t size = 0;
    EXPECT_EQ(f.GetSize(size), 0);
    EXPECT_EQ(size, 22);
    EXPECT_EQ(f.SetSize(5), 0);
    EXPECT_EQ(f.GetSize(size), 0);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(f.Flush(), 0);
}

TEST_F(OSFileTest, ScatteredReadsFillEveryPieceInOrderOrFail) {
    TOSFile f;
    ASSERT_EQ(f.Open(path, TOSAccess::Read, TOSShare::ReadWrite), 0);
    char a[3] = {}, b[4] = {}, c[1] = {};
    // The empty piece is skipped: from offset 1 the pieces take 3 + 4 + 1 = 8 bytes, "123", "4567"
    // and "8".
    const TOSPiece pieces[] = {{a, 3}, {nullptr, 0}, {b, 4}, {c, 1}};
    size_t done = 0;
    EXPECT_EQ(f.ReadAtScattered(pieces, 4, 1, &done), 0);
    EXPECT_EQ(done, 8u);
    EXPECT_EQ(std::string(a, 3) + std::string(b, 4) + std::string(c, 1), "12345678");

    // The end of the file in the middle of a piece: what arrived is kept and counted.
    char d[3] = {}, e[3] = {}, g[3] = {};
    const TOSPiece across[] = {{d, 3}, {e, 3}, {g, 3}};
    // Nine bytes asked from offset 2, but only bytes 2..9 exist, so g gets two of its three bytes
    // and done is 8.
    EXPECT_EQ(f.ReadAtScattered(across, 3, 2, &done), ENODATA);
    EXPECT_EQ(done, 8u);
    EXPECT_EQ(std::string(d, 3) + std::string(e, 3) + std::string(g, 2), "23456789");

    EXPECT_EQ(f.ReadAtScattered(pieces, 4, -1), EINVAL);
    // No pieces at all is a successful read of zero bytes.
    EXPECT_EQ(f.ReadAtScattered(pieces, 0, 0, &done), 0);
    EXPECT_EQ(done, 0u);
}

TEST_F(OSFileTest, ReadOnlyHandleRefusesWrites) {
    TOSFile f;
    ASSERT_EQ(f.Open(path, TOSAccess::Read, TOSShare::ReadWrite), 0);
    EXPECT_EQ(f.WriteAt("z", 1, 0), EBADF);
    EXPECT_EQ(f.SetSize(0), EBADF);
    char c = 0;
    EXPECT_EQ(f.ReadAt(&c, 1, 0), 0);
    EXPECT_EQ(c, '0');
}

TEST_F(OSFileTest, OpenErrorsCarryTheSystemError) {
    TOSFile f;
    EXPECT_EQ(f.Open(dir.File("missing"), TOSAccess::ReadWrite, TOSShare::ReadWrite), ENOENT);
    EXPECT_EQ(f.Open(dir.Path(), TOSAccess::Read, TOSShare::ReadWrite), EISDIR);
    EXPECT_FALSE(OSErrorText(ENOENT).empty());
    EXPECT_TRUE(OSIsLostConnectionError(EBADF));
    EXPECT_FALSE(OSIsLostConnectionError(EAGAIN));
}

TEST_F(OSFileTest, ShareModesKeepOtherOpenersOut) {
    TOSFile exclusive, shared, second;
    // A handle opened with TOSShare::None turns away any other open, even a read-only one; once
    // two shared handles are open, an exclusive open is refused in turn.
    ASSERT_EQ(exclusive.Open(path, TOSAccess::ReadWrite, TOSShare::None), 0);
    EXPECT_EQ(shared.Open(path, TOSAccess::Read, TOSShare::ReadWrite), EWOULDBLOCK);
    ASSERT_EQ(exclusive.Close(), 0);
    ASSERT_EQ(shared.Open(path, TOSAccess::Read, TOSShare::ReadWrite), 0);
    EXPECT_EQ(second.Open(path, TOSAccess::ReadWrite, TOSShare::ReadWrite), 0);
    EXPECT_EQ(exclusive.Open(path, TOSAccess::ReadWrite, TOSShare::None), EWOULDBLOCK);
}

TEST_F(OSFileTest, SecondLockOfAHeldByteThroughTheSameHandleFails) {
    TOSFile f;
    ASSERT_EQ(f.Open(path, TOSAccess::ReadWrite, TOSShare::ReadWrite), 0);
    // Locks on one handle do not nest: [7,17) and [0,5) each touch the held [4,8), while byte 8 is
    // outside it. Unlocking must name the exact range, so unlocking byte 4 alone fails.
    ASSERT_EQ(f.LockRange(4, 4), 0);
    EXPECT_NE(f.LockRange(4, 4), 0);
    EXPECT_NE(f.LockRange(7, 10), 0) << "partial overlap";
    EXPECT_NE(f.LockRange(0, 5), 0) << "partial overlap";
    EXPECT_EQ(f.LockRange(8, 1), 0) << "adjacent byte is free";
    EXPECT_NE(f.UnlockRange(4, 1), 0) << "unlock must name the range as locked";
    EXPECT_EQ(f.UnlockRange(4, 4), 0);
    EXPECT_NE(f.UnlockRange(4, 4), 0) << "already unlocked";
    EXPECT_EQ(f.LockRange(4, 4), 0);
    EXPECT_EQ(f.LockRange(0, 0), EINVAL);
    EXPECT_EQ(f.LockRange(-1, 1), EINVAL);
}

TEST_F(OSFileTest, HandlesOfOneProcessConflict) {
    TOSFile a, b;
    ASSERT_EQ(a.Open(path, TOSAccess::ReadWrite, TOSShare::ReadWrite), 0);
    ASSERT_EQ(b.Open(path, TOSAccess::Read, TOSShare::ReadWrite), 0);
    ASSERT_EQ(a.LockRange(2, 1), 0);
    EXPECT_NE(b.LockRange(2, 1), 0);
    EXPECT_NE(b.UnlockRange(2, 1), 0) << "another handle's lock cannot be released";
    ASSERT_EQ(a.Close(), 0);
    EXPECT_EQ(b.LockRange(2, 1), 0) << "closing releases the handle's locks";
}

TEST_F(OSFileTest, LocksBlockOtherProcessesAndAllowBytesBeyondTheEnd) {
    TOSFile f;
    ASSERT_EQ(f.Open(path, TOSAccess::ReadWrite, TOSShare::ReadWrite), 0);
    // Offset 1000000 lies far past the ten-byte file; a lock there is still granted and still
    // blocks the child.
    ASSERT_EQ(f.LockRange(1000000, 1), 0) << "beyond the end of the file";
    ASSERT_EQ(f.LockRange(3, 1), 0);
    EXPECT_FALSE(ChildCanLock(3, 1));
    EXPECT_FALSE(ChildCanLock(1000000, 1));
    EXPECT_TRUE(ChildCanLock(4, 1));
    ASSERT_EQ(f.UnlockRange(3, 1), 0);
    EXPECT_TRUE(ChildCanLock(3, 1));
}

TEST_F(OSFileTest, TempFilesAreUniqueAndDeletable) {
    std::string a, b;
    ASSERT_EQ(OSCreateTempFile(dir.Path(), "ZDB", a), 0);
    ASSERT_EQ(OSCreateTempFile(dir.Path(), "ZDB", b), 0);
    EXPECT_NE(a, b);
    // The name starts with the folder, a slash and the prefix; a second delete of the same file
    // gives ENOENT.
    EXPECT_EQ(a.rfind(dir.Path() + "/ZDB", 0), 0u);
    EXPECT_TRUE(OSFileExists(a));
    EXPECT_EQ(OSDeleteFile(a), 0);
    EXPECT_FALSE(OSFileExists(a));
    EXPECT_EQ(OSDeleteFile(a), ENOENT);
    EXPECT_FALSE(OSTempFolder().empty());
}

} // namespace
