// Bit arrays with their set-bit count, rank and select, their stream form and damaged forms,
// and the staleness of a record bitmap.
#include "TablesTestSupport.h"
#include "engine/base/ZDBMemoryStream.h"
#include "engine/tables/RecordBitmap.h"

#include <vector>

namespace {

// Makes a bit array of count clear bits, then sets the listed positions.
TZDBBitsArray Bits(int32_t count, const std::vector<int32_t>& set) {
    TZDBBitsArray bits;
    bits.Resize(count);
    for (int32_t i : set)
        bits.SetBit(i, true);
    return bits;
}

TEST(BitsArray, CountsRankAndSelectAgreeWithTheBits) {
    TZDBBitsArray bits = Bits(21, {0, 3, 8, 9, 20});
    EXPECT_EQ(bits.Count(), 21);
    EXPECT_EQ(bits.SetCount(), 5);
    // Setting a bit that is already set, or clearing one that is clear, leaves the set count at 5.
    bits.SetBit(3, true); // already set: the count stays
    bits.SetBit(4, false);
    EXPECT_EQ(bits.SetCount(), 5);
    // Rank(i) counts the set bits at positions 0..i inclusive: position 0 alone gives 1, and by
    // position 9 the bits 0, 3, 8 and 9 give 4.
    const std::vector<int32_t> ranks = {1, 1, 1, 2, 2, 2, 2, 2, 3, 4};
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(bits.Rank(i), ranks[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(bits.Rank(20), 5);
    // Select(n) is zero-based: it returns the position of the (n+1)-th set bit.
    const std::vector<int32_t> positions = {0, 3, 8, 9, 20};
    for (int32_t n = 0; n < 5; ++n)
        EXPECT_EQ(bits.Select(n), positions[static_cast<size_t>(n)]) << n;
    // NextSetBit looks strictly after its argument, so -1 starts at position 0. PriorSetBit looks
    // strictly before, so 21, one past the last bit, finds 20.
    EXPECT_EQ(bits.NextSetBit(-1), 0);
    EXPECT_EQ(bits.NextSetBit(3), 8);
    EXPECT_EQ(bits.NextSetBit(9), 20);
    EXPECT_EQ(bits.NextSetBit(20), -1);
    EXPECT_EQ(bits.PriorSetBit(21), 20);
    EXPECT_EQ(bits.PriorSetBit(20), 9);
    EXPECT_EQ(bits.PriorSetBit(8), 3);
    EXPECT_EQ(bits.PriorSetBit(0), -1);
}

TEST(BitsArray, AllSetAnswersWithoutCountingAndShrinkingRecounts) {
    TZDBBitsArray bits;
    bits.Resize(13);
    bits.SetAll();
    EXPECT_EQ(bits.SetCount(), 13);
    EXPECT_EQ(bits.Rank(12), 13);
    // With every bit set, the n-th set bit is bit n.
    EXPECT_EQ(bits.Select(7), 7);
    bits.SetBit(12, false);
    EXPECT_EQ(bits.Rank(11), 12);
    // Shrinking to 5 drops bits 5..12; the set count becomes the 5 bits that remain.
    bits.Resize(5);
    EXPECT_EQ(bits.SetCount(), 5);
    bits.Resize(20); // the grown bits are clear
    EXPECT_EQ(bits.SetCount(), 5);
    EXPECT_FALSE(bits.GetBit(12));
    bits.Resize(0);
    EXPECT_EQ(bits.SetCount(), 0);
    bits.Resize(9);
    // Bits dropped by the shrink to 0 do not come back when the array grows again.
    EXPECT_EQ(bits.SetCount(), 0);
}

TEST(BitsArray, PositionsOutsideTheBitsAreEngineErrors) {
    TZDBBitsArray bits = Bits(10, {2, 5});
    EXPECT_ZDB_ERROR(bits.GetBit(10), "Invalid bit no = 10, number of bits = 10", 10394);
    EXPECT_ZDB_ERROR(bits.GetBit(-1), "Invalid bit no = -1, number of bits = 10", 10394);
    EXPECT_ZDB_ERROR(bits.SetBit(10, true), "Invalid bit no = 10, number of bits = 10", 10395);
    // Select is checked against the set count, so with 2 set bits, n = 2 is out of range and the
    // message reports 2 as the size.
    EXPECT_ZDB_ERROR(bits.Select(2), "Invalid bit no = 2, number of bits = 2", 10428);
    EXPECT_ZDB_ERROR(bits.Rank(10), "Invalid bit no = 10, number of bits = 10", 10429);
}

TEST(BitsArray, StreamFormRoundTripsAndDamageIsAnError) {
    const TZDBBitsArray bits = Bits(19, {1, 7, 18});
    TZDBMemoryStream stream;
    bits.SaveToStream(stream);
    // The form is a 4-byte bit count, a 4-byte set-bit count, and 3 bytes for 19 bits (19 / 8
    // rounded up).
    EXPECT_EQ(stream.GetSize(), 4 + 4 + 3);
    std::vector<uint8_t> form(static_cast<size_t>(stream.GetSize()));
    stream.SetPosition(0);
    stream.Read(form.data(), static_cast<int32_t>(form.size()));
    // Both counts are little-endian. Bit i lies in byte i / 8 at bit i % 8: bits 1 and 7 give
    // 0x82, and bit 18 gives 0x04 in the third byte.
    EXPECT_EQ(form, (std::vector<uint8_t>{19, 0, 0, 0, 3, 0, 0, 0, 0x82, 0x00, 0x04}));

    stream.SetPosition(0);
    TZDBBitsArray loaded;
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.Count(), 19);
    EXPECT_EQ(loaded.SetCount(), 3);
    EXPECT_EQ(loaded.Select(2), 18);

    // Each damaged form is refused, and the array keeps what it held.
    const std::vector<std::pair<size_t, uint8_t>> damages = {
        {3, 0x80},  // a negative bit count
        {0, 0xFF},  // more bytes than the stream holds
        {4, 2},     // a set-bit count that the bits do not have
        {4, 25},    // more set bits than bits
        {10, 0x06}, // a set bit the stored count does not know
    };
    // Each damaged copy goes into its own stream and is loaded into an array of 4 bits with bit 1
    // set. After the throw, that array must still have 4 bits and 1 set. Writing 0x06 at offset 10
    // sets bits 17 and 18, giving 4 set bits against a stored count of 3.
    for (const auto& [offset, value] : damages) {
        std::vector<uint8_t> damaged = form;
        damaged[offset] = value;
        TZDBMemoryStream input;
        input.Write(damaged.data(), static_cast<int32_t>(damaged.size()));
        input.SetPosition(0);
        TZDBBitsArray target = Bits(4, {1});
        EXPECT_THROW(target.LoadFromStream(input), EZDBException) << offset;
        EXPECT_EQ(target.Count(), 4);
        EXPECT_EQ(target.SetCount(), 1);
    }
}

TEST(RecordBitmap, CurrentOnlyForItsChangeCounterAndIndex) {
    TZDBRecordBitmap bitmap;
    // A new bitmap has change counter -1 and is not current even when asked with -1 for both
    // values.
    EXPECT_EQ(bitmap.ChangeCounter, -1);
    EXPECT_FALSE(bitmap.Current(-1, -1));
    // Start records the change counter 7, sizes the bits to 40, and takes -1 as the index, which
    // leaves IndexMode off.
    bitmap.Start(7, 40, -1);
    EXPECT_TRUE(bitmap.Current(7, -1));
    EXPECT_FALSE(bitmap.IndexMode);
    EXPECT_EQ(bitmap.Bits.Count(), 40);
    EXPECT_FALSE(bitmap.Current(8, -1));
    // Current needs both the change counter and the index to match.
    EXPECT_FALSE(bitmap.Current(7, 3));
    bitmap.Bits.SetBit(5, true);
    bitmap.Start(8, 10, 3);
    EXPECT_TRUE(bitmap.IndexMode);
    // Restarting clears the bits, so bit 5 set before is gone.
    EXPECT_EQ(bitmap.Bits.SetCount(), 0);
    bitmap.Invalidate();
    EXPECT_FALSE(bitmap.Current(8, 3));
    // 2^31 bits is one more than a 32-bit signed count can hold, so Start fails with 30449.
    EXPECT_ZDB_ERROR(bitmap.Start(1, int64_t(1) << 31, -1), "Integer overflow", 30449);
}

} // namespace
