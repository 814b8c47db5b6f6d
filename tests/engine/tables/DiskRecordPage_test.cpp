// Record pages: the slot layout a page size and record size give, and the slot bitmap's
// operations (first free slot, used slots in order, the n-th used slot, counts).
#include "TablesTestSupport.h"
#include "engine/tables/SmallRecordPage.h"

#include <vector>

namespace {

TEST(SmallRecordPage, SlotsPerPage) {
    struct TCase {
        int32_t DataSize, RecordSize, Slots, BitmapBytes;
    } cases[] = {
        {4056, 400, 10, 2},   // trunc(4055 / 400.125)
        {4056, 4054, 1, 1},   // one record, one bitmap byte: fits exactly
        {4056, 4055, 0, 0},   // the bitmap byte leaves no room
        {4056, 1, 3604, 451}, // trunc(4055 / 1.125)
        {472, 8, 57, 8},      // 58 slots would need 471.25 bytes
    };
    for (const TCase& c : cases) {
        const int32_t slots = TZDBSmallRecordPage::RecordsPerPage(c.DataSize, c.RecordSize);
        EXPECT_EQ(slots, c.Slots) << c.DataSize << "/" << c.RecordSize;
        EXPECT_EQ(TZDBSmallRecordPage::BitmapSize(slots), c.BitmapBytes);
        if (slots > 0) {
            EXPECT_LE(c.BitmapBytes + slots * c.RecordSize, c.DataSize);
        }
    }
}

TEST(SmallRecordPage, LayoutThatDoesNotFitIsRefused) {
    std::vector<uint8_t> data(100);
    EXPECT_ZDB_ERROR(TZDBSmallRecordPage(data.data(), 100, 10, 10),
                     "Invalid number of records on page", 20140);
    EXPECT_ZDB_ERROR(TZDBSmallRecordPage(data.data(), 100, 0, 10),
                     "Invalid number of records on page", 20140);
    EXPECT_NO_THROW(TZDBSmallRecordPage(data.data(), 100, 9, 10));
}

TEST(SmallRecordPage, SlotsFillReuseAndWalk) {
    constexpr int32_t slots = 10, size = 4;
    std::vector<uint8_t> data(2 + slots * size, 0xAA); // free slots keep old bytes
    std::fill(data.begin(), data.begin() + 2, 0);
    TZDBSmallRecordPage page(data.data(), static_cast<int32_t>(data.size()), slots, size);
    EXPECT_EQ(page.FirstUsed(), -1);
    EXPECT_EQ(page.LastUsed(), -1);
    for (uint8_t i = 0; i < slots; ++i) {
        const uint8_t record[size] = {i, i, i, i};
        EXPECT_EQ(page.AddRecord(record), i);
    }
    EXPECT_EQ(page.FirstFreeSlot(), -1);
    const uint8_t extra[size] = {};
    EXPECT_ZDB_ERROR(page.AddRecord(extra), "Cannot add record to page. Page is full", 20141);

    for (int32_t slot : {0, 3, 8, 9})
        EXPECT_TRUE(page.DeleteRecord(slot));
    EXPECT_FALSE(page.DeleteRecord(3));
    EXPECT_FALSE(page.UpdateRecord(3, extra));
    EXPECT_EQ(page.Record(3), nullptr);
    EXPECT_EQ(page.UsedCount(), 6);
    EXPECT_EQ(page.FirstUsed(), 1);
    EXPECT_EQ(page.LastUsed(), 7);
    EXPECT_EQ(page.NextUsed(2), 4);
    EXPECT_EQ(page.NextUsed(7), -1);
    EXPECT_EQ(page.PriorUsed(4), 2);
    EXPECT_EQ(page.PriorUsed(1), -1);
    EXPECT_EQ(page.NthUsed(2), 4);
    EXPECT_EQ(page.NthUsed(6), -1);
    EXPECT_EQ(page.UsedBefore(4), 2);
    EXPECT_EQ(page.UsedBefore(10), 6);
    // The bitmap holds one bit per slot in slot order.
    EXPECT_EQ(data[0], 0b11110110);
    EXPECT_EQ(data[1], 0b00);

    // The first free slot is taken again; the record's bytes land in it.
    const uint8_t again[size] = {7, 7, 7, 7};
    EXPECT_EQ(page.AddRecord(again), 0);
    EXPECT_EQ(page.Record(0)[0], 7);
    EXPECT_EQ(page.AddRecord(again), 3);
    EXPECT_TRUE(page.UpdateRecord(5, again));
    EXPECT_EQ(data[2 + 5 * size], 7);
}

TEST(SmallRecordPage, BitsBeyondTheLastSlotAreIgnored) {
    std::vector<uint8_t> data(2 + 10 * 4, 0);
    data[1] = 0xFC; // slots 10..15 do not exist
    TZDBSmallRecordPage page(data.data(), static_cast<int32_t>(data.size()), 10, 4);
    EXPECT_EQ(page.UsedCount(), 0);
    EXPECT_EQ(page.LastUsed(), -1);
    EXPECT_FALSE(page.IsUsed(12));
    data[0] = 0xFF;
    data[1] = 0xFF;
    EXPECT_EQ(page.FirstFreeSlot(), -1);
    EXPECT_EQ(page.UsedCount(), 10);
}

} // namespace
