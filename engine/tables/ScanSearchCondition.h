#pragma once
// TZDBScanSearchCondition: one restriction of a scan. Either an index condition (the key values
// in a memory record laid out like the table's records, compared over the leading KeyFieldCount
// columns of the index under Operator) or an expression evaluated on each record
// (Operator soNone, IndexID -1). Copies own their key buffer.
#include "engine/tables/RangeSearch.h"
#include "engine/tables/SearchOperator.h"

#include <cstdint>
#include <vector>

class IZDBScanExpression;

class TZDBScanSearchCondition {
public:
    TZDBScanSearchCondition() = default;
    // An index condition on a copy of the key record.
    TZDBScanSearchCondition(int32_t indexID, TZDBSearchOperator op, const uint8_t* keyRecord,
                            int32_t keyRecordSize, int32_t keyFieldCount, bool partialKey = false);

    bool IsIndexCondition() const { return IndexID != -1 && Operator != soNone; }
    // Greater and greater-or-equal bound a range from below, less and less-or-equal from above
    // (in index order: a descending column's conditions are already given in that order).
    bool IsLowerBound() const { return Operator == soGreater || Operator == soGreaterOrEqual; }
    bool IsUpperBound() const { return Operator == soLess || Operator == soLessOrEqual; }
    // The condition as a bound of a range search.
    TZDBRangeBound Bound() const;

    // The expression the condition tests, or that it was derived from (not owned).
    IZDBScanExpression* Expression = nullptr;
    TZDBSearchOperator Operator = soNone;
    std::vector<uint8_t> KeyBuffer;
    // Leading index columns the key uses; 0: every column.
    int32_t KeyFieldCount = 0;
    int32_t IndexID = -1;
    // The chosen index range answers the condition: records need not be tested on it.
    bool Resolved = false;
    // The last key column compares only over the length of the given value (a prefix).
    bool PartialKey = false;
    // Parts of Expression (opaque to the scan) that every record of a range this condition
    // bounds satisfies: once the range is chosen they are not tested again.
    std::vector<const void*> Answers;
};
