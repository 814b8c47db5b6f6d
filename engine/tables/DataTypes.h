#pragma once
// The engine's data types: the declared (advanced) type of a field, its storage (base) type,
// the type-name table that ties them together and to the dataset field types of the client
// components, and the data size rule.
#include "engine/values/BaseFieldType.h"
#include "platform/db/FieldType.h"

#include <cstdint>
#include <string>

enum TZDBAdvancedFieldType : uint8_t {
    aftUnknown = 0,
    aftChar = 1,
    aftString,
    aftWideChar,
    aftWideString,
    aftShortint,
    aftSmallint,
    aftInteger,
    aftLargeint,
    aftByte,
    aftWord,
    aftCardinal,
    aftAutoInc,
    aftAutoIncShortint,
    aftAutoIncSmallint,
    aftAutoIncInteger,
    aftAutoIncLargeint,
    aftAutoIncByte,
    aftAutoIncWord,
    aftAutoIncCardinal,
    aftSingle,
    aftFloat,
    aftExtended,
    aftLogical,
    aftCurrency,
    aftDate,
    aftTime,
    aftDateTime,
    aftTimeStamp,
    aftBytes,
    aftVarBytes,
    aftBlob,
    aftGraphic,
    aftMemo,
    aftFormattedMemo,
    aftWideMemo,
    aftGuid = 36,
};

struct TZDBDataTypeEntry {
    const char* Name;
    uint8_t Advanced;
    uint8_t Base;
    TFieldType DatasetType;
};

constexpr int kDataTypeCount = 60;
// Row i (0-based) of the type-name table, in its stored order.
const TZDBDataTypeEntry& DataTypeEntry(int index);

// Lookups take the first matching row.
uint8_t AdvancedToBaseType(uint8_t advanced);       // 0 when none
uint8_t BaseToAdvancedType(uint8_t base);           // 0 when none
TFieldType AdvancedToDatasetType(uint8_t advanced); // ftUnknown when none
std::string AdvancedTypeName(uint8_t advanced);     // "Unknown" when none
std::string BaseTypeName(uint8_t base);             // "Unknown" when none
// Raises "Unknown DataType: '%s'" (30289) with the number for a type outside the table.
uint8_t DatasetTypeToAdvanced(TFieldType type);
// The advanced type of a type name in any letter case (ASCII), 0 when unknown.
uint8_t AdvancedTypeByName(const std::string& name);

// Bytes of a field's data in a memory record; "Unknown DataType: '%s'" (30050) for a base code
// outside 1..24. BLOB kinds take 10 bytes in memory and 6 when stored.
int32_t MemoryDataSize(uint8_t base, int32_t fieldSize);
constexpr int32_t kBlobMemorySize = 10;
constexpr int32_t kBlobStoredSize = 6;

constexpr bool IsAdvancedBlobType(uint8_t t) {
    return t >= aftBlob && t <= aftWideMemo;
}
constexpr bool IsAdvancedStringType(uint8_t t) {
    return (t >= aftChar && t <= aftWideString) || t == aftGuid;
}
constexpr bool IsAdvancedWideStringType(uint8_t t) {
    return t == aftWideChar || t == aftWideString;
}
constexpr bool IsAdvancedBytesType(uint8_t t) {
    return t == aftBytes || t == aftVarBytes;
}
constexpr bool IsAdvancedAutoincType(uint8_t t) {
    return t >= aftAutoInc && t <= aftAutoIncCardinal;
}
