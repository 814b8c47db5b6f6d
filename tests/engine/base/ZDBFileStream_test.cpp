// The file stream against real files in a private folder.
#include "engine/base/ZDBFileStream.h"

#include "engine/base/ZDBException.h"
#include "platform/os/OSFileSystem.h"
#include "platform/os/TestTempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <vector>

namespace {

// Runs the action and requires it to throw EZDBException with exactly this message and native
// error. A normal return is a failure, and any other exception passes through to gtest.
void ExpectError(const std::function<void()>& action, const std::string& message, int32_t code) {
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const EZDBException& e) {
        EXPECT_EQ(e.Message(), message);
        EXPECT_EQ(e.NativeError(), code);
    }
}

// Bytes that vary with the index, so a shifted or truncated read shows up. The i / 251 term keeps
// the sequence from repeating every 256 bytes as i * 7 alone would.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return data;
}

} // namespace

// gtest builds a new fixture for each test, so each test gets its own folder and file names can
// repeat between tests.
class TZDBFileStreamTest : public ::testing::Test {
protected:
    TTestTempDir folder;
};

TEST_F(TZDBFileStreamTest, CreateWriteReopenRead) {
    const std::string name = folder.File("data.bin");
    const std::vector<uint8_t> data = Pattern(300000);
    {
        // The inner scope destroys the writing stream before the file is checked and reopened for
        // reading.
        TZDBFileStream stream(name, false, TZDBFileStream::fmCreate);
        EXPECT_EQ(stream.Write(data.data(), static_cast<int32_t>(data.size())), 300000);
        EXPECT_EQ(stream.GetPosition(), 300000);
        EXPECT_EQ(stream.GetSize(), 300000);
    }
    ASSERT_TRUE(OSFileExists(name));
    TZDBFileStream stream(name, false,
                          TZDBFileStream::fmOpenRead | TZDBFileStream::fmShareDenyNone);
    std::vector<uint8_t> back(400000);
    EXPECT_EQ(stream.Read(back.data(), 400000), 300000); // stops at the end of the file
    back.resize(300000);
    EXPECT_EQ(back, data);
    EXPECT_EQ(stream.Read(back.data(), 1), 0);
    EXPECT_EQ(stream.Write(data.data(), 10), 0); // opened for reading only
}

TEST_F(TZDBFileStreamTest, CreateReplacesAnExistingFile) {
    const std::string name = folder.File("old.bin");
    std::ofstream(name) << "old contents";
    TZDBFileStream stream(name, false, TZDBFileStream::fmCreate);
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST_F(TZDBFileStreamTest, OpenAndCreateFailures) {
    const std::string missing = folder.File("missing.bin");
    // The message names the file and the mode as a number; fmOpenReadWrite appears as 2.
    ExpectError([&] { TZDBFileStream(missing, false, TZDBFileStream::fmOpenReadWrite); },
                "Cannot open file. FileName = " + missing + ", Mode = 2 - Native error: 10105",
                10105);
    const std::string existing = folder.File("there.bin");
    std::ofstream(existing) << "x";
    // A raw mode of 3 fails with the same open error even though the file exists.
    ExpectError([&] { TZDBFileStream(existing, false, 3); },
                "Cannot open file. FileName = " + existing + ", Mode = 3 - Native error: 10105",
                10105);
    const std::string noFolder = folder.File("no/such/file.bin");
    // Creating fails when a parent folder is missing. It gives its own message and code, and that
    // message carries no mode.
    ExpectError([&] { TZDBFileStream(noFolder, true, TZDBFileStream::fmCreate); },
                "Cannot create file. FileName = " + noFolder + " - Native error: 10104", 10104);
}

TEST_F(TZDBFileStreamTest, TemporaryFileIsDeletedWhenFreed) {
    const std::string temporary = folder.File("temp.bin");
    const std::string kept = folder.File("kept.bin");
    {
        // The second stream is not temporary and survives the same scope, so the deletion depends
        // on the flag and not on closing.
        TZDBFileStream stream(temporary, true, TZDBFileStream::fmCreate);
        TZDBFileStream other(kept, false, TZDBFileStream::fmCreate);
        EXPECT_TRUE(stream.Temporary());
        stream.Write("abc", 3);
        EXPECT_TRUE(OSFileExists(temporary));
    }
    EXPECT_FALSE(OSFileExists(temporary));
    EXPECT_TRUE(OSFileExists(kept));
}

TEST_F(TZDBFileStreamTest, SetSizeKeepsOrPullsBackThePosition) {
    TZDBFileStream stream(folder.File("size.bin"), false, TZDBFileStream::fmCreate);
    stream.SetSize(1000);
    EXPECT_EQ(stream.GetSize(), 1000);
    EXPECT_EQ(stream.GetPosition(), 0);
    stream.SetPosition(800);
    stream.SetSize(900);
    EXPECT_EQ(stream.GetPosition(), 800);
    // Only a size below the position moves it: 900 keeps 800, but 500 pulls it back to 500.
    stream.SetSize(500);
    EXPECT_EQ(stream.GetPosition(), 500);
    EXPECT_EQ(stream.GetSize(), 500);
}

TEST_F(TZDBFileStreamTest, SetSizeFailureRaisesTheSystemError) {
    const std::string name = folder.File("ro.bin");
    std::ofstream(name) << "x";
    // The file is opened for reading only, so growing it fails in the system call. The exception
    // carries errno EBADF as its native error, and its message begins with the system error text
    // and code.
    TZDBFileStream stream(name, false, TZDBFileStream::fmOpenRead);
    try {
        stream.SetSize(10);
        ADD_FAILURE();
    } catch (const EZDBException& e) {
        EXPECT_EQ(e.NativeError(), EBADF);
        EXPECT_EQ(std::string(e.what()).rfind("System Error. Code: 9. ", 0), 0u) << e.what();
    }
}

TEST_F(TZDBFileStreamTest, SeekAndWriteBeyondTheEnd) {
    TZDBFileStream stream(folder.File("seek.bin"), false, TZDBFileStream::fmCreate);
    stream.Write("abc", 3);
    // Seek returns the new position: End -1 on a 3-byte file gives 2, then Current +10 gives 12.
    EXPECT_EQ(stream.Seek(-1, TSeekOrigin::End), 2);
    EXPECT_EQ(stream.Seek(10, TSeekOrigin::Current), 12);
    // A seek before the start returns -1 and leaves the position at 12.
    EXPECT_EQ(stream.Seek(-20, TSeekOrigin::Current), -1);
    EXPECT_EQ(stream.GetPosition(), 12);
    // Writing at 12 extends the 3-byte file to 13, and the nine bytes in between read back as
    // zeros.
    stream.Write("z", 1);
    EXPECT_EQ(stream.GetSize(), 13);
    std::vector<char> back(13);
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(back.data(), 13), 13);
    EXPECT_EQ(std::string(back.data(), 13), std::string("abc\0\0\0\0\0\0\0\0\0z", 13));
}
