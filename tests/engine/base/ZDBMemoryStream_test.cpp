// The memory stream: growth rules, reads and writes around the end, seeking.
#include "engine/base/ZDBMemoryStream.h"

#include "engine/base/ZDBMemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(TZDBMemoryStream, SizeAndCapacityRules) {
    TZDBMemoryStream stream;
    EXPECT_EQ(stream.Memory(), nullptr);
    stream.SetSize(10); // an empty stream allocates exactly
    EXPECT_EQ(stream.Capacity(), 10);
    stream.SetSize(11); // growth doubles the new size
    EXPECT_EQ(stream.Capacity(), 22);
    stream.SetSize(22);
    EXPECT_EQ(stream.Capacity(), 22);
    stream.SetSize(5); // shrinking keeps the buffer
    EXPECT_EQ(stream.Capacity(), 22);
    EXPECT_EQ(stream.GetSize(), 5);
    stream.SetSize(0);
    // Setting the size to 0 frees the buffer completely.
    EXPECT_EQ(stream.Memory(), nullptr);
    EXPECT_EQ(stream.Capacity(), 0);
}

TEST(TZDBMemoryStream, PositionFollowsAShrink) {
    TZDBMemoryStream stream;
    stream.SetSize(100);
    stream.SetPosition(80);
    // Shrinking below the position pulls it to the new end, 80 to 50; a size above the position
    // leaves it alone, 20 with size 40.
    stream.SetSize(50);
    EXPECT_EQ(stream.GetPosition(), 50);
    stream.SetPosition(20);
    stream.SetSize(40);
    EXPECT_EQ(stream.GetPosition(), 20);
}

TEST(TZDBMemoryStream, ConstructionAdoptsOrAllocates) {
    // The streams here draw on the shared Instance, so matching counts before and after the scope
    // show that every block was returned, the adopted one included.
    TZDBMemoryManager& memory = TZDBMemoryManager::Instance();
    const int64_t before = memory.AllocatedSize();
    {
        void* block = memory.Allocate(6);
        std::memcpy(block, "abcdef", 6);
        // Built from a block taken from the manager, the stream adopts it. Size and capacity both
        // become the block's 6 bytes, and a read of 10 stops at 6.
        TZDBMemoryStream adopted(block);
        EXPECT_EQ(adopted.GetSize(), 6);
        EXPECT_EQ(adopted.Capacity(), 6);
        char text[7] = {};
        EXPECT_EQ(adopted.Read(text, 10), 6);
        EXPECT_STREQ(text, "abcdef");

        // A null block with a capacity reserves 50 bytes at size 0, and a small write fits without
        // growing.
        TZDBMemoryStream reserved(nullptr, 50);
        EXPECT_EQ(reserved.GetSize(), 0);
        EXPECT_EQ(reserved.Capacity(), 50);
        EXPECT_EQ(reserved.Write("xy", 2), 2);
        EXPECT_EQ(reserved.Capacity(), 50);
    }
    EXPECT_EQ(memory.AllocatedSize(), before);
}

TEST(TZDBMemoryStream, ReadsStopAtTheEnd) {
    TZDBMemoryStream stream;
    ASSERT_EQ(stream.Write("0123456789", 10), 10);
    char buffer[16] = {};
    stream.SetPosition(7);
    EXPECT_EQ(stream.Read(buffer, 16), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(stream.Read(buffer, 16), 0);
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(buffer, 0), 0);
    // Zero and negative counts read nothing and leave the position at 0; a position past the end
    // also reads nothing.
    EXPECT_EQ(stream.Read(buffer, -1), 0);
    EXPECT_EQ(stream.GetPosition(), 0);
    stream.SetPosition(20);
    EXPECT_EQ(stream.Read(buffer, 1), 0);
}

// Writing beyond the end leaves a gap of zeros, also where an earlier, longer content was.
TEST(TZDBMemoryStream, WriteBeyondTheEndZeroFillsTheGap) {
    TZDBMemoryStream stream;
    stream.Write("abcdefgh", 8);
    stream.SetSize(2);
    stream.SetPosition(5);
    EXPECT_EQ(stream.Write("Z", 1), 1);
    EXPECT_EQ(stream.GetSize(), 6);
    EXPECT_EQ(stream.GetPosition(), 6);
    EXPECT_EQ(std::memcmp(stream.Memory(), "ab\0\0\0Z", 6), 0);
}

// A write that runs past the end (and past the capacity) keeps the bytes before it.
TEST(TZDBMemoryStream, AWriteAcrossTheEndKeepsWhatIsBeforeIt) {
    TZDBMemoryStream stream;
    ASSERT_EQ(stream.Write("abcdef", 6), 6);
    ASSERT_EQ(stream.Capacity(), 6);
    stream.SetPosition(4);
    EXPECT_EQ(stream.Write("XYZW", 4), 4);
    EXPECT_EQ(stream.GetSize(), 8);
    // Writing 4 bytes at 4 needs 8, more than the capacity of 6, so the capacity doubles the new
    // size to 16 while the first four bytes are kept.
    EXPECT_EQ(stream.Capacity(), 16);
    EXPECT_EQ(std::memcmp(stream.Memory(), "abcdXYZW", 8), 0);
}

TEST(TZDBMemoryStream, ManySmallWritesKeepTheData) {
    TZDBMemoryStream stream;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 5000; ++i) {
        // Three-byte writes cross the capacity many times over, so each growth must carry the
        // earlier content along.
        const uint8_t bytes[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0x5A};
        ASSERT_EQ(stream.Write(bytes, 3), 3);
        expected.insert(expected.end(), bytes, bytes + 3);
    }
    ASSERT_EQ(stream.GetSize(), 15000);
    EXPECT_EQ(std::vector<uint8_t>(stream.Memory(), stream.Memory() + 15000), expected);
}

TEST(TZDBMemoryStream, SeekOrigins) {
    TZDBMemoryStream stream;
    stream.SetSize(10);
    EXPECT_EQ(stream.Seek(4, TSeekOrigin::Beginning), 4);
    EXPECT_EQ(stream.Seek(3, TSeekOrigin::Current), 7);
    EXPECT_EQ(stream.Seek(-2, TSeekOrigin::End), 8);
    EXPECT_EQ(stream.Seek(5, TSeekOrigin::End), 15); // beyond the end is allowed
    EXPECT_EQ(stream.Seek(-1, TSeekOrigin::Beginning), -1);
    EXPECT_EQ(stream.Seek(-16, TSeekOrigin::Current), -1);
    // A position of 2^31 is refused with -1, as the negative results are, and the position stays
    // at 15.
    EXPECT_EQ(stream.Seek(int64_t{1} << 31, TSeekOrigin::Beginning), -1);
    EXPECT_EQ(stream.GetPosition(), 15);
}

TEST(TZDBMemoryStream, WritePastTwoGigabytesIsRefused) {
    TZDBMemoryStream stream;
    // A one-byte write here would make the size 2^31, so nothing is written and the size stays 0.
    stream.SetPosition(0x7FFFFFFF);
    EXPECT_EQ(stream.Write("x", 1), 0);
    EXPECT_EQ(stream.GetSize(), 0);
}
