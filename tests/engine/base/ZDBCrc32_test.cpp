#include "engine/base/ZDBCrc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace {

// The definition, one byte at a time: the reflected table of 0xEDB88320, no inversions.
uint32_t ReferenceCrc32(uint32_t crc, const uint8_t* p, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < size; ++i)
        crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFF];
    return crc;
}

} // namespace

TEST(ZDBCrc32, KnownValuesAndChaining) {
    EXPECT_EQ(ZDBCrc32(0, "abc", 3), 0xCA6598D0u);
    EXPECT_EQ(ZDBCrc32(0, "", 0), 0u);
    EXPECT_EQ(ZDBCrc32(1234, nullptr, 10), 1234u);
    // Feeding the bytes in two pieces gives the same value as one piece.
    EXPECT_EQ(ZDBCrc32(ZDBCrc32(0, "a", 1), "bc", 2), 0xCA6598D0u);
}

// Stored CRCs (enciphered pages, compressed BLOB blocks, the password check) must not change:
// every length up to a page, from starts at every alignment, with zero and nonzero start values.
TEST(ZDBCrc32, MatchesTheByteWiseDefinition) {
    std::mt19937 random(20261216);
    std::vector<uint8_t> bytes(4096 + 16);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    for (size_t size = 0; size <= 4096; ++size) {
        const size_t offset = size % 16;
        const uint32_t start = size % 3 == 0 ? 0u : static_cast<uint32_t>(random());
        const uint8_t* p = bytes.data() + offset;
        ASSERT_EQ(ZDBCrc32(start, p, size), ReferenceCrc32(start, p, size))
            << "size " << size << " offset " << offset << " start " << start;
    }
}

TEST(ZDBCrc32, SplitAnywhereGivesTheWholeValue) {
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    const uint32_t whole = ZDBCrc32(0, bytes.data(), bytes.size());
    for (size_t split = 0; split <= bytes.size(); split += 37)
        EXPECT_EQ(
            ZDBCrc32(ZDBCrc32(0, bytes.data(), split), bytes.data() + split, bytes.size() - split),
            whole);
}

// Each way of computing the value, run on its own whatever the processor picks.
namespace {

struct Routine {
    const char* name;
    uint32_t (*crc)(uint32_t, const void*, size_t);
    bool (*supported)();
};

void PrintTo(const Routine& routine, std::ostream* os) {
    *os << routine.name;
}

bool Always() {
    return true;
}

class ZDBCrc32Routine : public ::testing::TestWithParam<Routine> {
protected:
    void SetUp() override {
        if (!GetParam().supported()) GTEST_SKIP() << GetParam().name << " not on this processor";
    }
    uint32_t Crc(uint32_t start, const uint8_t* p, size_t size) const {
        return GetParam().crc(start, p, size);
    }
};

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

} // namespace

// Lengths around every change of step (the four-lane 64-byte loop, the single-lane 16-byte loop,
// the tail below 16 bytes, the shortest input taking the folding path), at every alignment, with
// start values that set the high bits the folding treats as data.
TEST_P(ZDBCrc32Routine, MatchesTheDefinitionAroundEveryStepBoundary) {
    const std::vector<uint8_t> bytes = RandomBytes(16400 + 16, 7);
    std::vector<size_t> sizes;
    for (size_t size = 0; size <= 300; ++size)
        sizes.push_back(size);
    for (size_t blocks : {5u, 8u, 63u, 64u, 65u, 255u, 256u, 1024u})
        for (size_t size = blocks * 16 - 17; size <= blocks * 16 + 17; ++size)
            sizes.push_back(size);
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t size : sizes)
            for (uint32_t start : {0u, 0xFFFFFFFFu, 0x80000001u, 0x12345678u}) {
                const uint8_t* p = bytes.data() + offset;
                ASSERT_EQ(Crc(start, p, size), ReferenceCrc32(start, p, size))
                    << "size " << size << " offset " << offset << " start " << start;
            }
}

// A CRC continued over pieces equals the CRC of the whole, wherever the cuts fall relative to the
// steps of either piece.
TEST_P(ZDBCrc32Routine, ContinuedOverPiecesGivesTheWholeValue) {
    const std::vector<uint8_t> bytes = RandomBytes(3000, 11);
    for (uint32_t start : {0u, 0xDEADBEEFu}) {
        const uint32_t whole = ReferenceCrc32(start, bytes.data(), bytes.size());
        for (size_t cut : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 79u, 80u, 1000u, 2936u, 2999u}) {
            const uint32_t first = Crc(start, bytes.data(), cut);
            ASSERT_EQ(Crc(first, bytes.data() + cut, bytes.size() - cut), whole) << "cut " << cut;
        }
        // Three pieces of sizes that each take a different path.
        const uint32_t a = Crc(start, bytes.data(), 200);
        const uint32_t b = Crc(a, bytes.data() + 200, 7);
        EXPECT_EQ(Crc(b, bytes.data() + 207, bytes.size() - 207), whole);
    }
}

// Long runs of equal bytes (zeros keep a zero start at zero, all ones do not) and a buffer far
// larger than a page.
TEST_P(ZDBCrc32Routine, UniformAndLargeBuffers) {
    for (uint8_t fill : {uint8_t{0}, uint8_t{0xFF}}) {
        const std::vector<uint8_t> bytes(5000, fill);
        for (uint32_t start : {0u, 1u})
            EXPECT_EQ(Crc(start, bytes.data(), bytes.size()),
                      ReferenceCrc32(start, bytes.data(), bytes.size()));
    }
    const std::vector<uint8_t> large = RandomBytes(3 << 20, 13);
    EXPECT_EQ(Crc(0x55AA55AAu, large.data(), large.size()),
              ReferenceCrc32(0x55AA55AAu, large.data(), large.size()));
    EXPECT_EQ(Crc(42u, nullptr, 100), 42u);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ZDBCrc32Routine,
    ::testing::Values(Routine{"Table", ZDBCrc32Table, Always},
                      Routine{"Clmul", ZDBCrc32Clmul, ZDBCrc32ClmulSupported},
                      Routine{"ClmulWide", ZDBCrc32ClmulWide, ZDBCrc32ClmulWideSupported},
                      Routine{"Chosen", ZDBCrc32, Always}),
    [](const ::testing::TestParamInfo<Routine>& info) { return info.param.name; });

// Copying while computing: each routine against the definition and memcpy.
namespace {

struct CopyRoutine {
    const char* name;
    uint32_t (*crc)(uint32_t, void*, const void*, size_t);
    bool (*supported)();
};

void PrintTo(const CopyRoutine& routine, std::ostream* os) {
    *os << routine.name;
}

class ZDBCrc32CopyRoutine : public ::testing::TestWithParam<CopyRoutine> {
protected:
    void SetUp() override {
        if (!GetParam().supported()) GTEST_SKIP() << GetParam().name << " not on this processor";
    }

    // Copies source[from, from + size) to a destination at `to` inside a guarded buffer and
    // checks the value, the bytes copied and that nothing around them was touched.
    void CheckCopy(const std::vector<uint8_t>& source, size_t from, size_t to, size_t size,
                   uint32_t start) const {
        constexpr size_t kGuard = 64;
        constexpr uint8_t kFill = 0xA5;
        std::vector<uint8_t> target(kGuard + to + size + kGuard, kFill);
        const uint8_t* p = source.data() + from;
        uint8_t* q = target.data() + kGuard + to;
        ASSERT_EQ(GetParam().crc(start, q, p, size), ReferenceCrc32(start, p, size))
            << "size " << size << " from " << from << " to " << to << " start " << start;
        ASSERT_TRUE(std::equal(p, p + size, q))
            << "size " << size << " from " << from << " to " << to;
        const auto untouched = [](const uint8_t* b, const uint8_t* e) {
            return std::all_of(b, e, [](uint8_t v) { return v == kFill; });
        };
        ASSERT_TRUE(untouched(target.data(), q) &&
                    untouched(q + size, target.data() + target.size()))
            << "size " << size << " from " << from << " to " << to;
    }
};

} // namespace

// Every size up to 300 and sizes around each step of the folding and of the table's slices,
// with source and destination at different alignments.
TEST_P(ZDBCrc32CopyRoutine, CopiesAndMatchesTheDefinition) {
    const std::vector<uint8_t> bytes = RandomBytes(20000 + 32, 17);
    std::vector<size_t> sizes;
    for (size_t size = 0; size <= 300; ++size)
        sizes.push_back(size);
    for (size_t around : {511u, 1024u, 4096u, 8192u, 16384u, 20000u})
        for (size_t size = around - 17; size <= around && size <= 20000; ++size)
            sizes.push_back(size);
    const std::pair<size_t, size_t> alignments[] = {{0, 0}, {0, 1},  {1, 0},   {3, 13},
                                                    {8, 8}, {15, 7}, {16, 31}, {31, 16}};
    for (const auto& [from, to] : alignments)
        for (size_t size : sizes)
            for (uint32_t start : {0u, 0x80000001u})
                CheckCopy(bytes, from, to, size, start);
}

// A buffer far larger than the caches, and uniform runs.
TEST_P(ZDBCrc32CopyRoutine, LargeAndUniformBuffers) {
    CheckCopy(RandomBytes(3 << 20, 19), 5, 11, (3 << 20) - 5, 0x55AA55AAu);
    for (uint8_t fill : {uint8_t{0}, uint8_t{0xFF}})
        CheckCopy(std::vector<uint8_t>(5000, fill), 0, 3, 5000, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ZDBCrc32CopyRoutine,
    ::testing::Values(CopyRoutine{"Table", ZDBCrc32CopyTable, Always},
                      CopyRoutine{"Clmul", ZDBCrc32CopyClmul, ZDBCrc32ClmulSupported},
                      CopyRoutine{"ClmulWide", ZDBCrc32CopyClmulWide, ZDBCrc32ClmulWideSupported},
                      CopyRoutine{"Chosen", ZDBCrc32Copy, Always}),
    [](const ::testing::TestParamInfo<CopyRoutine>& info) { return info.param.name; });
