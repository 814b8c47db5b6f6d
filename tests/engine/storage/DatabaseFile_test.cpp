/*
 * Tests the database file object against real files in a temporary directory. The tests cover the
 * open-or-closed state checks, errors that carry the system's error number and text, strict reads
 * and writes, size changes, reopening after the descriptor is lost, byte locks seen from other
 * handles and processes, and the search for a header signature. The fixture writes a fresh
 * 100-byte file of 'a' for each test. ChildCanLock asks a separate process whether a byte is free.
 * HeaderBytes and FileWith build files with header records placed at chosen offsets for the
 * FindSignature cases.
 */
#include "engine/storage/DatabaseFile.h"

#include "engine/base/Bytes.h"
#include "engine/storage/DatabaseHeader.h"
#include "engine/storage/FrontTestSupport.h"
#include "platform/os/TestChild.h"
#include "platform/os/TestTempDir.h"

#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

class DatabaseFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.File("file.zdb");
        // A 100-byte file makes a 20-byte read at 80 end exactly at the end of the file, while the
        // same read at 90 runs 10 bytes past it.
        WriteAllBytes(path, std::vector<uint8_t>(100, 'a'));
    }

    // Whether another process can lock the byte through a handle of its own.
    bool ChildCanLock(int64_t offset) {
        // The probe opens its own handle in a child process, so any lock held by this process
        // counts as another owner's lock. The child exits with 0 if it got the lock and 1 if it
        // was refused.
        const int status = RunInChild([&] {
            TZDBDatabaseFile other;
            other.OpenFile(path, TOSAccess::ReadWrite, TOSShare::ReadWrite);
            return other.LockByte(1, offset) ? 0 : 1;
        });
        // Any other status means the child crashed or threw an error, so the probe counts as a
        // failure instead of a result.
        EXPECT_TRUE(status == 0 || status == 1) << "child failed with " << status;
        return status == 0;
    }

    TTestTempDir dir;
    std::string path;
};

// A byte stream holding a main header (signature, header size, rest zero).
std::vector<uint8_t> HeaderBytes(int16_t headerSize = 76) {
    // The record is TZDBDatabaseHeader::Size bytes long. It starts with the signature, and the
    // size field sits little-endian at offset 16. The rest stays zero.
    std::vector<uint8_t> h(TZDBDatabaseHeader::Size, 0);
    std::memcpy(h.data(), ZDBSignature.data(), ZDBSignature.size());
    zdb::StoreLE<int16_t>(h.data() + 16, headerSize);
    return h;
}

// A file of `size` filler bytes with header records placed at the given offsets.
std::vector<uint8_t> FileWith(size_t size, std::vector<std::pair<size_t, int16_t>> headers) {
    // The filler is 'x', so no signature appears by chance. Each offset must leave room for a
    // whole record, because the copy writes the full record length from that offset.
    std::vector<uint8_t> bytes(size, 'x');
    for (auto [offset, headerSize] : headers) {
        std::vector<uint8_t> h = HeaderBytes(headerSize);
        std::copy(h.begin(), h.end(), bytes.begin() + static_cast<ptrdiff_t>(offset));
    }
    return bytes;
}

TEST_F(DatabaseFileTest, OperationsCheckWhetherTheFileIsOpen) {
    TZDBDatabaseFile f;
    uint8_t b;
    // Every operation on a closed file throws 30376 and names itself in the message. CloseFile is
    // included, so closing twice is an error.
    ExpectEngineError([&] { f.ReadBuffer(&b, 0, 1); }, 30376,
                      "Cannot perform this operation (ReadBuffer) on a closed file");
    ExpectEngineError([&] { f.GetSize(); }, 30376);
    ExpectEngineError([&] { f.LockByte(1, 0); }, 30376);
    ExpectEngineError([&] { f.CloseFile(); }, 30376);
    f.OpenFile(path, TOSAccess::ReadWrite, TOSShare::ReadWrite);
    // On an open file, both OpenFile and CreateFile throw 30377 instead of replacing the handle.
    ExpectEngineError([&] { f.OpenFile(path, TOSAccess::Read, TOSShare::ReadWrite); }, 30377,
                      "Cannot perform this operation (OpenFile) on a opened file");
    ExpectEngineError([&] { f.CreateFile(path); }, 30377);
}

TEST_F(DatabaseFileTest, OpenAndCreateFailuresCarryTheSystemError) {
    TZDBDatabaseFile f;
    const std::string missing = dir.File("missing.zdb");
    // The message carries the system's error number and its text for the failed open.
    ExpectEngineError([&] { f.OpenFile(missing, TOSAccess::ReadWrite, TOSShare::ReadWrite); },
                      30364,
                      "Cannot open file:'" + missing +
                          "' Error code: 2. ErrorMessage: " + "No such file or directory");
    // A blank name is refused with its own code (30374). A path through a directory that does not
    // exist fails in the system call and gives 30361.
    ExpectEngineError([&] { f.CreateFile(""); }, 30374, "Cannot create file with blank FileName");
    ExpectEngineError([&] { f.CreateFile(dir.File("no/such/dir.zdb")); }, 30361);
}

TEST_F(DatabaseFileTest, CreateReplacesAnExistingFile) {
    TZDBDatabaseFile f;
    // Creating over the existing 100-byte file leaves it at 0 bytes.
    f.CreateFile(path);
    EXPECT_EQ(f.GetSize(), 0);
    // The second argument is the engine error code to throw if the write fails, as the read-only
    // cases further down show with 10469 and 10464.
    f.WriteStrict("abc", 10469, 0, 3);
    f.FlushFileBuffers();
    f.CloseFile();
    EXPECT_EQ(ReadAllBytes(path), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST_F(DatabaseFileTest, StrictReadPastTheEndNamesPositionsAndCode) {
    TZDBDatabaseFile f;
    f.OpenFile(path, TOSAccess::Read, TOSShare::ReadWrite);
    uint8_t buf[20];
    EXPECT_TRUE(f.ReadBuffer(buf, 80, 20));
    EXPECT_FALSE(f.ReadBuffer(buf, 90, 20)) << "a short read is a failure";
    // A short read counts as a failure here. The message gives the requested range, where the file
    // position ended (100, the end of the file), the size, and an error code with its text.
    ExpectEngineError([&] { f.ReadStrict(buf, 10464, 90, 20); }, 10464,
                      "Cannot Read from file: '" + path +
                          "' Position = 90, Count = 20, FilePosition = 100, FileSize = 100, "
                          "ErrorCode:61. ErrorMessage: No data available");
    ExpectEngineError([&] { f.WriteStrict(buf, 10469, 0, 1); }, 10469);
    // Through a read-only handle, writing throws the code given by the caller and resizing throws
    // 30370.
    ExpectEngineError([&] { f.SetSize(10); }, 30370);
}

TEST_F(DatabaseFileTest, SizeChanges) {
    TZDBDatabaseFile f;
    f.OpenFile(path, TOSAccess::ReadWrite, TOSShare::ReadWrite);
    f.SetSize(5000);
    EXPECT_EQ(f.GetSize(), 5000);
    f.SetSize(7);
    EXPECT_EQ(f.GetSize(), 7);
}

// Closes this process's descriptor of `path` behind the file object's back, as a dropped network
// connection would leave it.
void CloseDescriptorOf(const std::string& path) {
    // This walks this process's descriptor links under /proc (Linux only) and keeps each one whose
    // target equals `path`. For a match, `path` must be spelled the way readlink reports it.
    DIR* fds = ::opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    std::vector<int> victims;
    while (dirent* entry = ::readdir(fds)) {
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink does not add a terminating zero; the zeroed buffer and the size minus one leave
        // room for one.
        if (::readlink(link.c_str(), target, sizeof target - 1) > 0 && path == target)
            victims.push_back(std::atoi(entry->d_name));
    }
    ::closedir(fds);
    // Exactly one descriptor must point at the file, so the file object must be holding a single
    // handle.
    ASSERT_EQ(victims.size(), 1u);
    ::close(victims[0]);
}

TEST_F(DatabaseFileTest, LostHandleIsReopenedAndTheOperationRetried) {
    TZDBDatabaseFile f;
    f.OpenFile(path, TOSAccess::ReadWrite, TOSShare::ReadWrite);
    CloseDescriptorOf(path);
    uint8_t b = 0;
    // The read fails on the dead descriptor, the file is reopened, and the read is retried; the
    // first byte of the file, 'a', comes back.
    EXPECT_TRUE(f.ReadBuffer(&b, 0, 1));
    EXPECT_EQ(b, 'a');
    CloseDescriptorOf(path);
    EXPECT_TRUE(f.LockByte(1, 360));
    // The lock succeeded after a second reopen, and LostConnection reports that a reopen happened.
    // The child's refusal shows the lock really sits on the new descriptor.
    EXPECT_TRUE(f.LostConnection());
    EXPECT_FALSE(ChildCanLock(360));
}

TEST_F(DatabaseFileTest, LockTestOfAnotherHandleDoesNotReleaseTheLock) {
    TZDBDatabaseFile holder, tester;
    holder.OpenFile(path, TOSAccess::ReadWrite, TOSShare::ReadWrite);
    tester.OpenFile(path, TOSAccess::Read, TOSShare::ReadWrite);
    ASSERT_TRUE(holder.LockByte(1, 360));
    // A second handle in the same process sees the holder's lock.
    EXPECT_TRUE(tester.IsByteLocked(360));
    EXPECT_TRUE(holder.IsByteLocked(360)) << "the holder's own test sees its lock";
    // The region test covers byte 360, so the held lock makes it report locked.
    EXPECT_TRUE(holder.IsRegionLocked(10, 355));
    EXPECT_FALSE(ChildCanLock(360)) << "no lock test released the lock";
    EXPECT_FALSE(tester.LockByte(1, 360));
    EXPECT_FALSE(tester.IsByteLocked(361));
    // Testing byte 361 placed no lock of its own, so the tester can now take that byte.
    EXPECT_TRUE(tester.LockByte(1, 361)) << "a lock test leaves nothing behind";
    ASSERT_TRUE(holder.UnlockByte(1, 360));
    // Unlocking a byte that is not held returns false instead of throwing.
    EXPECT_FALSE(holder.UnlockByte(1, 360));
    EXPECT_TRUE(ChildCanLock(360));
    EXPECT_FALSE(tester.IsByteLocked(360));
}

// Each case gives the file size, the header records to place (offset and stored size), and the
// expected outcome. `offset` is checked only when `found` is true.
struct SignatureCase {
    const char* name;
    size_t fileSize;
    std::vector<std::pair<size_t, int16_t>> headers; // offset, stored header size
    bool found;
    int64_t offset;
};

TEST_F(DatabaseFileTest, FindSignature) {
    // The cases put records at both sides of the search's window edges, as their names say. A
    // record counts only if its size field is 76: a 77 is passed over and the search goes on to a
    // later record, while a file whose only record is 75 gives no match.
    const SignatureCase cases[] = {
        {"at the start", 200, {{0, 76}}, true, 0},
        {"after other data", 5000, {{1234, 76}}, true, 1234},
        {"last start of the first window", 20000, {{9924, 76}}, true, 9924},
        {"straddling the first window edge", 20000, {{9925, 76}}, true, 9925},
        {"signature across the window edge", 20000, {{9990, 76}}, true, 9990},
        {"in the second window", 30000, {{15000, 76}}, true, 15000},
        {"straddling the second window edge", 30000, {{19860, 76}}, true, 19860},
        {"at the very end", 12000, {{12000 - 76, 76}}, true, 12000 - 76},
        {"size field not 76 is skipped", 20000, {{100, 77}, {9950, 76}}, true, 9950},
        {"only a wrong size field", 5000, {{0, 75}}, false, 0},
        {"no signature", 25000, {}, false, 0},
        {"file smaller than a header", 50, {}, false, 0},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAllBytes(path, FileWith(c.fileSize, c.headers));
        TZDBDatabaseFile f;
        f.OpenFile(path, TOSAccess::Read, TOSShare::ReadWrite);
        // The offset starts at -1, so a call that reports success without setting it would fail
        // the comparison.
        int64_t offset = -1;
        EXPECT_EQ(f.FindSignature(offset), c.found);
        if (c.found) {
            EXPECT_EQ(offset, c.offset);
        }
    }
}

TEST_F(DatabaseFileTest, SignatureWithoutRoomForAHeaderIsNotFound) {
    // The signature and its size field fit, but not the whole header: starts are only tested
    // where a whole header can be taken from the window.
    std::vector<uint8_t> bytes(3000, 'x');
    std::vector<uint8_t> h = HeaderBytes();
    // Only the first 40 bytes of a record go at the very end, 3000 − 40 = 2960. That is enough for
    // the 16-byte signature and the size field at 16–18, but not for a whole header.
    std::copy(h.begin(), h.begin() + 40, bytes.end() - 40);
    WriteAllBytes(path, bytes);
    TZDBDatabaseFile f;
    f.OpenFile(path, TOSAccess::Read, TOSShare::ReadWrite);
    int64_t offset = -1;
    EXPECT_FALSE(f.FindSignature(offset));
}

} // namespace
