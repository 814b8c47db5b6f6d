// The temporary stream: memory up to 1 MiB, then a "ZDB" file in the temporary folder that is
// gone once the stream is freed. TMPDIR points at a private folder so its files can be counted.
#include "engine/base/ZDBTemporaryStream.h"

#include "engine/base/ZDBException.h"
#include "platform/os/OSFileSystem.h"
#include "platform/os/TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

// Bytes cycle through 1 to 253 and are never 0, so they differ from the zero fill of a gap. The
// 253-byte cycle does not line up with the 1 MiB threshold, so a shifted copy shows.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i % 253 + 1);
    return data;
}

// Rewinds before reading, which leaves the stream at its end afterwards; a short read fails the
// expectation.
std::vector<uint8_t> ReadAll(TZDBTemporaryStream& stream) {
    std::vector<uint8_t> data(static_cast<size_t>(stream.GetSize()));
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(data.data(), static_cast<int32_t>(data.size())),
              static_cast<int32_t>(data.size()));
    return data;
}

} // namespace

class TZDBTemporaryStreamTest : public ::testing::Test {
protected:
    // Saves any old TMPDIR and points it at the private folder, so the spill file is created
    // there; TearDown restores or removes the variable.
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR")) oldTmpDir = old;
        ::setenv("TMPDIR", folder.Path().c_str(), 1);
    }
    void TearDown() override {
        if (oldTmpDir)
            ::setenv("TMPDIR", oldTmpDir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TTestTempDir folder;
    std::optional<std::string> oldTmpDir;
};

TEST_F(TZDBTemporaryStreamTest, SpillsOnlyPastTheThreshold) {
    const std::vector<uint8_t> data = Pattern(1048576 + 1);
    std::string fileName;
    {
        TZDBTemporaryStream stream;
        EXPECT_EQ(stream.BlockSize(), 102400);
        // Exactly 1048576 bytes still stay in memory, so reaching the threshold itself does not
        // spill.
        ASSERT_EQ(stream.Write(data.data(), 1048576), 1048576);
        EXPECT_FALSE(stream.InFile());
        EXPECT_TRUE(FilesInFolder().empty());

        // Overwriting from offset 1000 with 1047577 bytes ends at 1048577, one byte past the
        // threshold, which moves the contents into a file.
        stream.SetPosition(1000);
        ASSERT_EQ(stream.Write(data.data() + 1000, 1048576 - 1000 + 1), 1048576 - 1000 + 1);
        ASSERT_TRUE(stream.InFile());
        fileName = stream.FileName();
        EXPECT_EQ(std::filesystem::path(fileName).parent_path(), folder.Path());
        const std::vector<std::string> files = FilesInFolder();
        ASSERT_EQ(files.size(), 1u);
        // rfind at offset 0 returns 0 only when the name starts with ZDB.
        EXPECT_EQ(files[0].rfind("ZDB", 0), 0u) << files[0];
        // After the spill, position and size match the full write, and the file also holds the
        // first 1000 bytes that were written to memory.
        EXPECT_EQ(stream.GetPosition(), 1048577);
        EXPECT_EQ(stream.GetSize(), 1048577);
        EXPECT_EQ(ReadAll(stream), data);
    }
    // Leaving the scope freed the stream, which removed its file.
    EXPECT_FALSE(OSFileExists(fileName));
    EXPECT_TRUE(FilesInFolder().empty());
}

// One byte at position 1048576 of an empty stream moves it to a file before writing.
TEST_F(TZDBTemporaryStreamTest, WriteAtTheThresholdOfAnEmptyStream) {
    TZDBTemporaryStream stream;
    // Setting a position past the end of an empty stream writes nothing yet; the write at 1048576
    // then triggers the spill.
    stream.SetPosition(1048576);
    ASSERT_EQ(stream.Write("x", 1), 1);
    ASSERT_TRUE(stream.InFile());
    EXPECT_EQ(stream.GetSize(), 1048577);
    const std::vector<uint8_t> data = ReadAll(stream);
    // The gap before the written byte reads back as zeros.
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end() - 1), std::vector<uint8_t>(1048576, 0));
    EXPECT_EQ(data.back(), 'x');
}

TEST_F(TZDBTemporaryStreamTest, MemoryOnlyNeverSpills) {
    // Passing true keeps the stream in memory: 3 MiB, three times the threshold, stays out of
    // files.
    TZDBTemporaryStream stream(true);
    const std::vector<uint8_t> data = Pattern(3 * 1048576);
    ASSERT_EQ(stream.Write(data.data(), static_cast<int32_t>(data.size())),
              static_cast<int32_t>(data.size()));
    EXPECT_FALSE(stream.InFile());
    EXPECT_TRUE(FilesInFolder().empty());
    EXPECT_EQ(ReadAll(stream), data);
}

TEST_F(TZDBTemporaryStreamTest, ForwardsSeekAndSizeAfterSpilling) {
    TZDBTemporaryStream stream;
    const std::vector<uint8_t> data = Pattern(1048576 + 500);
    stream.Write(data.data(), static_cast<int32_t>(data.size()));
    ASSERT_TRUE(stream.InFile());
    // Seek reaches the file: 100 bytes before the end of 1048576 + 500 is 1048576 + 400.
    EXPECT_EQ(stream.Seek(-100, TSeekOrigin::End), 1048576 + 400);
    stream.SetSize(1048576 + 200);
    // Shrinking below the position moves the position down to the new size, and the file on disk
    // shrinks with it.
    EXPECT_EQ(stream.GetPosition(), 1048576 + 200);
    EXPECT_EQ(std::filesystem::file_size(stream.FileName()), 1048576u + 200);
}

// A spill that cannot create its file fails the write and leaves the data in memory.
TEST_F(TZDBTemporaryStreamTest, SpillFailureKeepsTheMemoryContents) {
    // TMPDIR points at a folder that does not exist, so creating the spill file fails.
    const std::string missing = folder.File("missing");
    ::setenv("TMPDIR", missing.c_str(), 1);
    TZDBTemporaryStream stream;
    stream.Write("abc", 3);
    stream.SetPosition(1048576);
    try {
        stream.Write("x", 1);
        ADD_FAILURE();
    } catch (const EZDBException& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot create file. FileName = " + missing + "/ZDB - Native error: 10104");
    }
    // The failed spill leaves the 3 bytes in memory and keeps the position the caller set.
    EXPECT_FALSE(stream.InFile());
    EXPECT_EQ(stream.GetSize(), 3);
    EXPECT_EQ(stream.GetPosition(), 1048576);
}
