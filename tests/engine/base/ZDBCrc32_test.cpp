#include "engine/base/ZDBCrc32.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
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
