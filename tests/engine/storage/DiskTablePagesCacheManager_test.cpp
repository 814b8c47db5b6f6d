#include "engine/storage/DiskTablePagesCacheManager.h"

#include <gtest/gtest.h>

namespace {
const auto* const kOrders = reinterpret_cast<const TZDBTableData*>(0x1000);
const auto* const kItems = reinterpret_cast<const TZDBTableData*>(0x2000);
} // namespace

TEST(TZDBDiskTablePagesCacheManager, StampOfTheCurrentLockedTable) {
    TZDBDiskTablePagesCacheManager dtpc;
    int32_t stamp = 0;
    EXPECT_FALSE(dtpc.CurrentStamp(3, stamp)); // no table

    dtpc.PushTable(3, kOrders);
    EXPECT_FALSE(dtpc.CurrentStamp(3, stamp)); // not locked
    dtpc.AddReadLock(3, kOrders);
    EXPECT_FALSE(dtpc.CurrentStamp(3, stamp)); // stamp not known
    dtpc.SetTableStamp(3, kOrders, 40);
    dtpc.SetTableStamp(3, kOrders, 41); // only the first stamp of the period counts
    ASSERT_TRUE(dtpc.CurrentStamp(3, stamp));
    EXPECT_EQ(stamp, 40);
    EXPECT_FALSE(dtpc.CurrentStamp(4, stamp)); // per session

    // The top of the stack decides.
    dtpc.PushTable(3, kItems);
    EXPECT_FALSE(dtpc.CurrentStamp(3, stamp));
    dtpc.PopTable(3, kItems);
    EXPECT_TRUE(dtpc.CurrentStamp(3, stamp));
}

TEST(TZDBDiskTablePagesCacheManager, StampIsForgottenWithTheLastLock) {
    TZDBDiskTablePagesCacheManager dtpc;
    dtpc.PushTable(-2, kOrders);
    dtpc.AddReadLock(-2, kOrders);
    dtpc.AddWriteLock(-2, kOrders);
    dtpc.SetTableStamp(-2, kOrders, 7);
    dtpc.RemoveReadLock(-2, kOrders);
    EXPECT_TRUE(dtpc.IsStampKnown(-2, kOrders));
    dtpc.RemoveWriteLock(-2, kOrders);
    EXPECT_FALSE(dtpc.IsStampKnown(-2, kOrders));
    // Counts never drop below zero: one new lock is enough to count as locked again.
    dtpc.RemoveReadLock(-2, kOrders);
    dtpc.AddReadLock(-2, kOrders);
    dtpc.SetTableStamp(-2, kOrders, 8);
    int32_t stamp = 0;
    ASSERT_TRUE(dtpc.CurrentStamp(-2, stamp));
    EXPECT_EQ(stamp, 8);
}
