#pragma once
// The access path of a scan: one index range delimited by one or two merged conditions, or the
// cursor's own order (physical, or its index) with every condition tested on each record.
//
// The choice, in order:
// 1. an equal condition on the whole key of a one-column index that is unique, primary or on
//    an autoincrement field is used at once;
// 2. a single index condition on the cursor's own index is used;
// 3. otherwise every usable index range (one condition, or a lower and an upper bound next to
//    each other) is costed in pages to read, and the cheapest range below the record count
//    wins, unless reading in the cursor's order from its current record is cheaper still:
//      entries  = estimate x (KeySize + ReferenceSize) / PageDataSize
//      records  = estimate x RecordSize / PageDataSize, when records must still be tested or the
//                 cursor reads in another index's order
//      reorder  = entries once more when the cursor reads in another index's order
//      physical = (RecordCount - CurrentPosition) x RecordSize / PageDataSize without a cursor
//                 index, (RecordCount - CurrentPosition) with one.
#include "engine/tables/ScanSearchConditionArray.h"

#include <cstdint>

// What the choice needs to know of the table's indexes.
class IZDBScanStatistics {
public:
    virtual ~IZDBScanStatistics() = default;
    // Whether the session may read the index (a temporary index belongs to one session).
    virtual bool Usable(int32_t indexID) = 0;
    virtual int32_t KeySize(int32_t indexID) = 0;
    virtual int32_t ColumnCount(int32_t indexID) = 0;
    // One column that is unique, primary or an autoincrement field: an equal key finds at most
    // one record.
    virtual bool SingleRecordKey(int32_t indexID) = 0;
    // Records in the range between the bounds (either may be null).
    virtual int64_t EstimateRange(int32_t indexID, const TZDBScanSearchCondition* lower,
                                  const TZDBScanSearchCondition* upper) = 0;
};

struct TZDBScanCostInputs {
    int64_t RecordCount = 0;
    int32_t RecordSize = 0;
    int32_t PageDataSize = 1;
    int32_t ReferenceSize = 6;
    int32_t CursorIndexID = -1;
    // Roughly how many records the scan leaves behind it from the cursor's current record
    // (0 from an end).
    int64_t CurrentPosition = 0;
    // Records are tested by something besides the conditions (a record filter callback).
    bool OtherTests = false;
    bool Forward = true;
};

struct TZDBScanPath {
    int32_t IndexID = -1; // -1: the cursor's own order
    int32_t Start = -1;   // the condition where the range starts in the scan direction
    int32_t End = -1;     // the condition where it ends; -1: the start condition bounds both ends
    // An equal key of a single-record index: the first candidate that passes ends the search.
    bool SingleRecord = false;
};

TZDBScanPath ChooseScanPath(const TZDBScanSearchConditionArray& merged,
                            const TZDBScanCostInputs& inputs, IZDBScanStatistics& statistics);
