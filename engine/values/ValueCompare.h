#pragma once
// The typed comparison of values, also over raw buffers (index keys, record fields).
#include <cstdint>

// One side of a comparison: a base type and its data as held by TZDBVariant.
struct TZDBValueRef {
    uint8_t DataType;
    const uint8_t* Data;
    int32_t Size;
    bool IsNull;
};

// A TZDBCompareResult code. Differing types are brought to their common comparison type;
// numbers compare by their mathematical value; texts by the user's locale collation
// (case-insensitively with ignoreCase), limited to maxChars characters when that is not -1.
// With raw = false NULLs are folded: NULL sorts first and two NULLs are equal.
int CompareValueData(const TZDBValueRef& left, const TZDBValueRef& right, bool ignoreCase,
                     int32_t maxChars, bool raw);
