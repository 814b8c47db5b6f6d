/*
 * Maps base type codes to their display names and picks the type that two operands are brought to,
 * using two constant tables indexed by type code. Arithmetic and comparison code call CommonType
 * before converting either side, so a 0 from here is where an incompatible pair of operands is
 * first rejected. For comparisons only, pairs of text and a date kind are settled before the table
 * is read.
 */
#include "engine/values/BaseFieldType.h"

#include <array>

namespace {

// Indexed directly by the type code: entry 0 is the name used for code 0 and for any code above
// 24, and entries 1..24 follow the enum order.
constexpr std::array<const char*, kMaxBaseFieldType + 1> kNames = {
    "Unknown",  "CHAR",     "WIDECHAR", "STRING",   "WIDESTRING", "SHORTINT", "SMALLINT",
    "INTEGER",  "LARGEINT", "BYTE",     "WORD",     "CARDINAL",   "SINGLE",   "FLOAT",
    "EXTENDED", "DATE",     "TIME",     "DATETIME", "BLOB",       "MEMO",     "WIDEMEMO",
    "LOGICAL",  "CURRENCY", "BYTES",    "VARBYTES"};

// Promotion for arithmetic and assignment, rows = left type 1..24, columns = right type 1..24.
constexpr uint8_t kCommon[24][24] = {
    {1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 2, 1, 1, 0, 0},
    {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 0},
    {3, 2, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 3, 4, 3, 3, 0, 0},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 0, 0},
    {1, 2, 3, 4, 5, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 5, 22, 0, 0},
    {1, 2, 3, 4, 6, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 6, 22, 0, 0},
    {1, 2, 3, 4, 7, 7, 7, 8, 7, 7, 8, 12, 13, 14, 15, 16, 17, 0, 0, 0, 7, 22, 0, 0},
    {1, 2, 3, 4, 8, 8, 8, 8, 8, 8, 8, 12, 13, 14, 15, 16, 17, 0, 0, 0, 8, 22, 0, 0},
    {1, 2, 3, 4, 6, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 9, 22, 0, 0},
    {1, 2, 3, 4, 7, 7, 7, 8, 10, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 10, 22, 0, 0},
    {1, 2, 3, 4, 8, 8, 8, 8, 11, 11, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 11, 22, 0, 0},
    {1, 2, 3, 4, 12, 12, 12, 12, 12, 12, 12, 12, 13, 14, 15, 16, 17, 0, 0, 0, 12, 22, 0, 0},
    {1, 2, 3, 4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 15, 16, 17, 0, 0, 0, 13, 22, 0, 0},
    {1, 2, 3, 4, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 16, 17, 0, 0, 0, 14, 22, 0, 0},
    {1, 2, 3, 4, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 17, 17, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 3, 4, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 3, 4, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0},
    {2, 2, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0},
    {1, 2, 3, 4, 22, 22, 22, 22, 22, 22, 22, 12, 13, 14, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

} // namespace

// Codes above kMaxBaseFieldType fall back to entry 0, so BaseFieldTypeName(0) and
// BaseFieldTypeName(200) both give "Unknown".
std::string BaseFieldTypeName(uint8_t type) {
    return type <= kMaxBaseFieldType ? kNames[type] : kNames[0];
}

// Codes outside 1..24 are rejected first, which also keeps the table lookup below inside its 24 by
// 24 bounds; for example CommonType(0, 3, false) returns 0 without reading the table.
uint8_t CommonType(uint8_t left, uint8_t right, bool forComparison) {
    if (left < 1 || left > kMaxBaseFieldType || right < 1 || right > kMaxBaseFieldType) return 0;
    // A comparison of text with a date kind is made in the date kind.
    if (forComparison && IsBaseTextType(left) && IsBaseDateTimeType(right)) return right;
    // The mirrored case: with the date kind on the left and text on the right, the left type is
    // returned, so for these pairs the result does not depend on operand order.
    if (forComparison && IsBaseDateTimeType(left) && IsBaseTextType(right)) return left;
    // Type code k sits at row or column k-1 because code 0 has no row; CommonType(7, 13, false)
    // reads kCommon[6][12].
    return kCommon[left - 1][right - 1];
}
