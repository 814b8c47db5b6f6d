#include "engine/base/ZDBCrc32.h"

#include <gtest/gtest.h>

TEST(ZDBCrc32, KnownValuesAndChaining) {
    EXPECT_EQ(ZDBCrc32(0, "abc", 3), 0xCA6598D0u);
    EXPECT_EQ(ZDBCrc32(0, "", 0), 0u);
    EXPECT_EQ(ZDBCrc32(1234, nullptr, 10), 1234u);
    // Feeding the bytes in two pieces gives the same value as one piece.
    EXPECT_EQ(ZDBCrc32(ZDBCrc32(0, "a", 1), "bc", 2), 0xCA6598D0u);
}
