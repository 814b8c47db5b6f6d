// The memory record manager: slots, the deletion bitmap, RecNo by counts, navigation and the
// position estimate, on records of one integer.
#include "TablesTestSupport.h"
#include "engine/tables/MemoryRecordManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every record in these tests is this many bytes; only the first byte carries a value, and the
// rest stay zero.
constexpr int32_t kSize = 8;

// Each test gets a fresh manager with growth step 4. The counter next numbers inserted records 0,
// 1, 2, ... across the whole test, so a record's first byte shows its insertion order, not its
// slot.
class MemoryRecords : public ::testing::Test {
protected:
    // Inserts records holding 0, 1, ... and returns their slots.
    std::vector<int32_t> Insert(int count) {
        std::vector<int32_t> slots;
        for (int i = 0; i < count; ++i) {
            // The cast keeps only the low byte of next. The tests insert at most 71 records, so
            // each value stays distinct.
            uint8_t record[kSize] = {static_cast<uint8_t>(next++)};
            TZDBRecordID id;
            EXPECT_TRUE(records.Insert(1, record, id));
            // The memory manager reports a record's slot in the PageNo part of its identifier.
            slots.push_back(id.PageNo);
        }
        return slots;
    }
    // IDOf builds the identifier back from a slot, the inverse of reading PageNo.
    bool Delete(int32_t slot) { return records.Delete(1, TZDBMemoryRecordManager::IDOf(slot)); }
    // The first byte of every record in physical order, walked forwards or backwards.
    std::vector<int> Walk(TZDBGetRecordMode mode) {
        std::vector<int> values;
        uint8_t record[kSize];
        TZDBGetRecordRequest request;
        request.Mode = mode;
        request.Buffer = record;
        // Only the flag for the end the walk starts from is set. The first call then returns the
        // first record for grmNext or the last for grmPrior.
        request.BeforeFirst = mode == grmNext;
        request.AfterLast = mode == grmPrior;
        // The same request is passed to every call, so each call moves on from the record the
        // previous one found. The loop stops at the first result that is not grrFound.
        for (records.GetRecord(1, request); request.Result == grrFound;
             records.GetRecord(1, request))
            values.push_back(record[0]);
        EXPECT_EQ(request.Result, mode == grmNext ? grrEOF : grrBOF);
        return values;
    }

    // The second argument is the growth step: five inserts leave a capacity of 8, two steps of 4.
    TZDBMemoryRecordManager records{kSize, 4};
    int next = 0;
};

} // namespace

// A zero record size is refused at construction with engine error 10011.
TEST(TZDBMemoryRecordManager, ARecordSizeOfZeroIsRefused) {
    EXPECT_ZDB_ERROR(TZDBMemoryRecordManager(0, 1000), "Invalid record size = 0", 10011);
}

TEST_F(MemoryRecords, DeletedSlotsAreNotReusedAndRecNoCountsTheUsedOnes) {
    // Five inserts take slots 0..4 and grow the capacity from 0 past 4 to 8.
    EXPECT_EQ(Insert(5), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(records.Dense());
    EXPECT_EQ(records.RecNoOf(4), 5);
    EXPECT_EQ(records.Capacity(), 8) << "grown by the step of 4";
    EXPECT_TRUE(Delete(2));
    EXPECT_FALSE(records.Dense());
    // Slot 2 stays free after its delete; the new record goes after the highest slot, to 5.
    EXPECT_EQ(Insert(1), (std::vector<int32_t>{5}));
    // RecNo is one-based and counts only used slots up to the given slot. Slot 4 now has 0, 1, 3
    // and 4 below or at it, so it has RecNo 4.
    EXPECT_EQ(records.RecNoOf(4), 4);
    EXPECT_EQ(records.RecNoOf(2), -1);
    EXPECT_EQ(records.SlotAtRecNo(3), 3);
    EXPECT_EQ(records.SlotAtRecNo(5), 5);
    // Only five records remain (slots 0, 1, 3, 4, 5), so RecNo 6 has no slot.
    EXPECT_EQ(records.SlotAtRecNo(6), -1);
    EXPECT_EQ(Walk(grmNext), (std::vector<int>{0, 1, 3, 4, 5}));
    EXPECT_EQ(Walk(grmPrior), (std::vector<int>{5, 4, 3, 1, 0}));
}

TEST_F(MemoryRecords, DeletingTheEndsMovesTheRangeAndTheOnlyRecordResetsIt) {
    // Slots 0..69 hold values 0..69.
    Insert(70); // across words of the bitmap and chunks of records
    for (int32_t slot = 0; slot < 66; ++slot)
        ASSERT_TRUE(Delete(slot));
    // With slots 0..65 deleted, the lowest used slot moves up to 66.
    EXPECT_EQ(records.LowestSlot(), 66);
    EXPECT_TRUE(Delete(69));
    // Deleting the top slot 69 pulls the highest used slot down to 68.
    EXPECT_EQ(records.HighestSlot(), 68);
    EXPECT_EQ(Walk(grmNext), (std::vector<int>{66, 67, 68}));
    // RecNo counts from the new lowest slot: 66, 67, 68 give RecNo 1, 2, 3.
    EXPECT_EQ(records.RecNoOf(68), 3);
    EXPECT_EQ(records.SlotAtRecNo(2), 67);
    // These two results are not checked; the check is on the delete of the last record, 68.
    for (int32_t slot : {66, 67})
        Delete(slot);
    EXPECT_TRUE(Delete(68));
    EXPECT_EQ(records.RecordCount, 0);
    EXPECT_EQ(Insert(1), (std::vector<int32_t>{0})) << "an empty table starts at slot 0 again";
    EXPECT_EQ(records.RecNoOf(0), 1);
    // The next counter was never reset, so the record in slot 0 holds 70.
    EXPECT_EQ(Walk(grmNext), (std::vector<int>{70}));
}

TEST_F(MemoryRecords, RefusalsAndRequestsAtTheEnds) {
    // Nothing is stored yet, so even slot 0 is refused.
    EXPECT_FALSE(Delete(0)) << "empty table";
    TZDBGetRecordRequest request;
    request.Mode = grmNext;
    records.GetRecord(1, request);
    EXPECT_EQ(request.Result, grrEOF);
    // Slots 0, 1 and 2; after the delete, only 0 and 2 are used.
    Insert(3);
    EXPECT_TRUE(Delete(1));
    const uint8_t record[kSize] = {};
    // The array is brace-initialised, so its four calls run in the listed order when it is built;
    // each refusal is checked afterwards. The highest used slot is 2 here, so slots 3 and 7 are
    // out of range.
    struct Case {
        const char* name;
        bool done;
    } refusals[] = {
        {"delete twice", Delete(1)},
        {"delete beyond the highest slot", Delete(7)},
        {"update a deleted slot", records.Update(1, TZDBMemoryRecordManager::IDOf(1), record)},
        {"update beyond the range", records.Update(1, TZDBMemoryRecordManager::IDOf(3), record)},
    };
    for (const Case& c : refusals)
        EXPECT_FALSE(c.done) << c.name;

    // Each row gives a start state (flags or a slot), the expected result, and the slot it should
    // land on, or -1 when no slot is checked. Over used slots 0 and 2: Next from 0 skips the
    // deleted 1 to reach 2; Current on the deleted 1 is grrNotFound; Prior from AfterLast gives
    // the last slot, 2.
    struct Request {
        TZDBGetRecordMode mode;
        bool beforeFirst, afterLast;
        int32_t slot;
        int32_t result;
        int32_t found;
    } requests[] = {
        {grmPrior, true, false, 0, grrBOF, -1},
        {grmCurrent, true, false, 0, grrNotFound, -1},
        {grmNext, false, true, 0, grrEOF, -1},
        {grmPrior, false, true, 0, grrFound, 2},
        {grmCurrent, false, false, 1, grrNotFound, -1},
        {grmNext, false, false, 0, grrFound, 2},
        {grmPrior, false, false, 0, grrBOF, -1},
        {grmNext, false, false, 2, grrEOF, -1},
    };
    for (const Request& r : requests) {
        TZDBGetRecordRequest q;
        q.Mode = r.mode;
        q.BeforeFirst = r.beforeFirst;
        q.AfterLast = r.afterLast;
        q.RecordID = TZDBMemoryRecordManager::IDOf(r.slot);
        records.GetRecord(1, q);
        // On failure, the message shows the mode as a number and the start slot.
        EXPECT_EQ(q.Result, r.result) << int(r.mode) << " from " << r.slot;
        if (r.found >= 0) {
            EXPECT_EQ(q.RecordID.PageNo, r.found);
        }
    }
}

TEST_F(MemoryRecords, PositionEstimatesAndUndoingAnInsert) {
    // An empty manager has no position to give, so the result is -1.
    EXPECT_EQ(records.ApproximatePosition(1, TZDBMemoryRecordManager::IDOf(0)), -1);
    Insert(1);
    EXPECT_EQ(records.ApproximatePosition(1, TZDBMemoryRecordManager::IDOf(0)), 1);
    // Slots 1..10 are added; the loop below then deletes the odd slots 1..9.
    Insert(10);
    for (int32_t slot = 1; slot < 10; slot += 2)
        Delete(slot);
    // Six records in slots 0 .. 10: the ends are the first and the last record.
    EXPECT_EQ(records.ApproximatePosition(1, TZDBMemoryRecordManager::IDOf(0)), 1);
    EXPECT_EQ(records.ApproximatePosition(1, TZDBMemoryRecordManager::IDOf(10)), 6);
    // Slot 11 is beyond the highest used slot 10, so there is no estimate.
    EXPECT_EQ(records.ApproximatePosition(1, TZDBMemoryRecordManager::IDOf(11)), -1);

    // Undoing the insert into slot 10 drops the count from 6 to 5 and the highest slot to 8.
    records.UndoInsert(TZDBMemoryRecordManager::IDOf(10));
    EXPECT_EQ(records.RecordCount, 5);
    EXPECT_EQ(records.HighestSlot(), 8);
    // Slot 9 was deleted earlier, but the next insert still goes just after the highest slot, 8.
    EXPECT_EQ(Insert(1), (std::vector<int32_t>{9})) << "the slot after the highest again";
    records.DeleteAll(1);
    // DeleteAll also gives up all storage, and the manager counts as dense again.
    EXPECT_EQ(records.Capacity(), 0);
    EXPECT_TRUE(records.Dense());
    EXPECT_EQ(Insert(1), (std::vector<int32_t>{0}));
}
