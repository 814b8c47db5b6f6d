#pragma once
// What the join operator asks of its ON condition's parts: whether a part is an equality of a
// column of each input (a join column pair), and whether it reads one input only.
#include "sql/Expression.h"

#include <cstdint>

class TZDBAO;

struct TZDBJoinPair {
    int32_t LeftColumn = -1;
    int32_t RightColumn = -1;
};

// left.column = right.column (either way round), each name found in exactly one input.
bool FindJoinEquality(const TZDBExpression& part, const TZDBAO& left, const TZDBAO& right,
                      TZDBJoinPair& pair);
// Every field the part reads is a column of the input (and it has no aggregates).
bool ReadsOnly(const TZDBExpression& part, const TZDBAO& input);
