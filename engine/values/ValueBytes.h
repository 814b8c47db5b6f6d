#pragma once
// Reading and writing the fixed-size value types in their stored form (little-endian).
#include "engine/base/Bytes.h"
#include "engine/values/BaseFieldType.h"

#include <cstdint>
#include <cstring>

namespace zdb {

// Bytes of a fixed-size type; 0 for the variable-size kinds (texts, BLOBs, bytes) and unknown
// codes.
constexpr int32_t FixedValueSize(uint8_t type) {
    switch (type) {
    case bftShortint:
    case bftByte:
        return 1;
    case bftSmallint:
    case bftWord:
    case bftLogical:
        return 2;
    case bftInteger:
    case bftCardinal:
    case bftSingle:
    case bftDate:
    case bftTime:
        return 4;
    case bftLargeint:
    case bftFloat:
    case bftDateTime:
    case bftCurrency:
        return 8;
    case bftExtended:
        return 10;
    default:
        return 0;
    }
}

// The 80-bit extended value lives in the first 10 bytes of an x86-64 long double.
static_assert(sizeof(long double) >= 10, "EXTENDED needs the x87 80-bit long double");

inline long double LoadExtended(const void* p) {
    long double v = 0;
    std::memcpy(&v, p, 10);
    return v;
}

inline void StoreExtended(void* p, long double v) {
    std::memcpy(p, &v, 10);
}

// An integer kind (SHORTINT..CARDINAL) as a 64-bit number.
inline int64_t LoadIntegerValue(uint8_t type, const void* p) {
    switch (type) {
    case bftShortint:
        return LoadLE<int8_t>(p);
    case bftSmallint:
        return LoadLE<int16_t>(p);
    case bftInteger:
        return LoadLE<int32_t>(p);
    case bftLargeint:
        return LoadLE<int64_t>(p);
    case bftByte:
        return LoadLE<uint8_t>(p);
    case bftWord:
        return LoadLE<uint16_t>(p);
    case bftCardinal:
        return LoadLE<uint32_t>(p);
    default:
        return 0;
    }
}

// A float kind or CURRENCY as long double.
inline long double LoadFloatValue(uint8_t type, const void* p) {
    switch (type) {
    case bftSingle:
        return LoadLE<float>(p);
    case bftFloat:
    case bftCurrency:
        return LoadLE<double>(p);
    case bftExtended:
        return LoadExtended(p);
    default:
        return 0;
    }
}

// The range of an integer kind.
constexpr int64_t IntegerTypeMin(uint8_t type) {
    switch (type) {
    case bftShortint:
        return INT8_MIN;
    case bftSmallint:
        return INT16_MIN;
    case bftInteger:
        return INT32_MIN;
    case bftLargeint:
        return INT64_MIN;
    default:
        return 0;
    }
}

constexpr int64_t IntegerTypeMax(uint8_t type) {
    switch (type) {
    case bftShortint:
        return INT8_MAX;
    case bftSmallint:
        return INT16_MAX;
    case bftInteger:
        return INT32_MAX;
    case bftLargeint:
        return INT64_MAX;
    case bftByte:
        return UINT8_MAX;
    case bftWord:
        return UINT16_MAX;
    case bftCardinal:
        return UINT32_MAX;
    default:
        return 0;
    }
}

// Stores an integer kind; the value must be in the type's range.
inline void StoreIntegerValue(uint8_t type, void* p, int64_t v) {
    switch (type) {
    case bftShortint:
        StoreLE<int8_t>(p, static_cast<int8_t>(v));
        break;
    case bftSmallint:
        StoreLE<int16_t>(p, static_cast<int16_t>(v));
        break;
    case bftInteger:
        StoreLE<int32_t>(p, static_cast<int32_t>(v));
        break;
    case bftLargeint:
        StoreLE<int64_t>(p, v);
        break;
    case bftByte:
        StoreLE<uint8_t>(p, static_cast<uint8_t>(v));
        break;
    case bftWord:
        StoreLE<uint16_t>(p, static_cast<uint16_t>(v));
        break;
    case bftCardinal:
        StoreLE<uint32_t>(p, static_cast<uint32_t>(v));
        break;
    default:
        break;
    }
}

inline void StoreFloatValue(uint8_t type, void* p, long double v) {
    switch (type) {
    case bftSingle:
        StoreLE<float>(p, static_cast<float>(v));
        break;
    case bftFloat:
    case bftCurrency:
        StoreLE<double>(p, static_cast<double>(v));
        break;
    case bftExtended:
        StoreExtended(p, v);
        break;
    default:
        break;
    }
}

} // namespace zdb
