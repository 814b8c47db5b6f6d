// A read-only mapping of a file over a range larger than the file: it shows the file's bytes and
// every later write at once, bytes the file gains after mapping become readable, and a limit on
// address space gives a smaller range or a clean refusal, never a crash.
#include "platform/os/OSFileMapping.h"

#include "platform/os/TestChild.h"
#include "platform/os/TestTempDir.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

class OSFileMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.File("data");
        ASSERT_EQ(
            file.Open(path, TOSAccess::ReadWrite, TOSShare::None, TOSDisposition::CreateAlways), 0);
        ASSERT_EQ(file.WriteAt("0123456789", 10, 0), 0);
    }
    std::string Bytes(const TOSFileMapping& mapping, size_t at, size_t count) const {
        return std::string(reinterpret_cast<const char*>(mapping.Data()) + at, count);
    }

    TTestTempDir dir;
    std::string path;
    TOSFile file;
};

TEST_F(OSFileMappingTest, ShowsWritesAndGrowthWithoutANewMapping) {
    TOSFileMapping mapping;
    ASSERT_EQ(mapping.Map(file, 4 * kGiB, 10), 0);
    ASSERT_TRUE(mapping.IsMapped());
    EXPECT_EQ(mapping.Reserved(), 4 * kGiB);
    EXPECT_EQ(Bytes(mapping, 0, 10), "0123456789");
    // A write through the handle is seen at once (one page cache for both).
    ASSERT_EQ(file.WriteAt("ab", 2, 3), 0);
    EXPECT_EQ(Bytes(mapping, 0, 10), "012ab56789");
    // Bytes the file gains after mapping, far beyond its first page, become readable.
    ASSERT_EQ(file.SetSize(3 * 65536), 0);
    ASSERT_EQ(file.WriteAt("end", 3, 2 * 65536 + 7), 0);
    EXPECT_EQ(Bytes(mapping, 2 * 65536 + 7, 3), "end");
    EXPECT_EQ(mapping.Data()[65536], 0);
    // The mapping outlives the handle that made it.
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(Bytes(mapping, 3, 2), "ab");
    mapping.Unmap();
    EXPECT_FALSE(mapping.IsMapped());
    EXPECT_EQ(mapping.Data(), nullptr);
}

TEST_F(OSFileMappingTest, RefusesWhatCannotBeMapped) {
    TOSFileMapping mapping;
    TOSFile closed;
    EXPECT_EQ(mapping.Map(closed, kGiB, 1), EBADF);
    EXPECT_EQ(mapping.Map(file, 10, 20), EINVAL);
    EXPECT_EQ(mapping.Map(file, 0, 0), EINVAL);
    EXPECT_FALSE(mapping.IsMapped());
}

// Under a limit on address space the reserve shrinks by halves to what fits, down to the least
// asked for; below that the mapping is refused with ENOMEM. In a child: the limit stays there.
TEST_F(OSFileMappingTest, AddressSpaceLimitGivesASmallerRangeOrARefusal) {
    const int status = RunInChild([&] {
        // What the process uses now (ASan builds reserve a lot), plus room for the test.
        std::ifstream statm("/proc/self/statm");
        uint64_t pages = 0;
        statm >> pages;
        const uint64_t used = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{used + 512 * (uint64_t{1} << 20), used + 512 * (uint64_t{1} << 20)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 10;
        TOSFileMapping mapping;
        if (mapping.Map(file, 64 * kGiB, 10) != 0) return 11;
        if (mapping.Reserved() >= 64 * kGiB || mapping.Reserved() < 10) return 12;
        if (std::memcmp(mapping.Data(), "0123456789", 10) != 0) return 13;
        mapping.Unmap();
        if (mapping.Map(file, 64 * kGiB, 16 * kGiB) != ENOMEM) return 14;
        return mapping.IsMapped() ? 15 : 0;
    });
    EXPECT_EQ(status, 0);
}

} // namespace
