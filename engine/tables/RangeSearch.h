#pragma once
// One bound of an index range and the state of a range scan over a record index.
#include "engine/tables/KeyPath.h"
#include "engine/tables/SearchOperator.h"

#include <cstdint>

// A condition on the leading columns of an index: the key values sit in a memory record laid out
// like the table's records; KeyFieldCount 0 means every column. With PartialKey the last column
// used compares only over the length of the given value (a prefix search).
struct TZDBRangeBound {
    const uint8_t* KeyRecord = nullptr;
    int32_t KeyFieldCount = 0;
    bool PartialKey = false;
    TZDBSearchOperator Operator = soNone;
};

struct TZDBRangeSearchState {
    bool Forward = true;
    bool Initialized = false;
    TZDBKeyPath Current;
    TZDBKeyPath End;
};
