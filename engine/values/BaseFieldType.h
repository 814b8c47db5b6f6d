#pragma once
// The storage (base) types of values and fields, their names and type classes.
#include <cstdint>
#include <string>

enum TZDBBaseFieldType : uint8_t {
    bftUnknown = 0,
    bftChar = 1,
    bftWideChar = 2,
    bftString = 3,
    bftWideString = 4,
    bftShortint = 5,
    bftSmallint = 6,
    bftInteger = 7,
    bftLargeint = 8,
    bftByte = 9,
    bftWord = 10,
    bftCardinal = 11,
    bftSingle = 12,
    bftFloat = 13,
    bftExtended = 14,
    bftDate = 15,
    bftTime = 16,
    bftDateTime = 17,
    bftBlob = 18,
    bftMemo = 19,
    bftWideMemo = 20,
    bftLogical = 21,
    bftCurrency = 22,
    bftBytes = 23,
    bftVarBytes = 24,
};

constexpr uint8_t kMaxBaseFieldType = bftVarBytes;

// "CHAR" ... "VARBYTES"; "Unknown" for a code outside 1..24.
std::string BaseFieldTypeName(uint8_t type);

constexpr bool IsBaseTextType(uint8_t t) {
    return t >= bftChar && t <= bftWideString;
}
constexpr bool IsBaseWideTextType(uint8_t t) {
    return t == bftWideChar || t == bftWideString;
}
constexpr bool IsBaseBlobType(uint8_t t) {
    return t >= bftBlob && t <= bftWideMemo;
}
constexpr bool IsBaseNumericType(uint8_t t) {
    return (t >= bftShortint && t <= bftExtended) || t == bftCurrency;
}
constexpr bool IsBaseIntegerType(uint8_t t) {
    return t >= bftShortint && t <= bftCardinal;
}
constexpr bool IsBaseFloatType(uint8_t t) {
    return t >= bftSingle && t <= bftExtended;
}
constexpr bool IsBaseDateTimeType(uint8_t t) {
    return t >= bftDate && t <= bftDateTime;
}
// Texts and the memo kinds, which behave alike as conversion sources.
constexpr bool IsBaseTextLikeType(uint8_t t) {
    return IsBaseTextType(t) || t == bftMemo || t == bftWideMemo;
}
constexpr bool IsBaseWideTextLikeType(uint8_t t) {
    return IsBaseWideTextType(t) || t == bftWideMemo;
}

// The type both operands are brought to (0 = incompatible); the left operand's row decides.
uint8_t CommonType(uint8_t left, uint8_t right, bool forComparison);
