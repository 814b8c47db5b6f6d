#pragma once
// The comparison a search condition makes between a record's key and the condition's key.
#include <cstdint>

enum TZDBSearchOperator : uint8_t {
    soNone = 0,
    soEqual = 1,
    soLess = 2,
    soGreater = 3,
    soLessOrEqual = 4,
    soGreaterOrEqual = 5,
};
