/*
 * Holds the 60-row type-name table and the lookups over it. Each lookup scans the rows in order
 * and takes the first match, so where several rows share a value, the earlier row decides the
 * answer. One table serves translations from name to type, from advanced to base, from base to
 * advanced and from dataset type to advanced. MemoryDataSize turns a base type and declared size
 * into the bytes a value takes in a memory record.
 */
#include "engine/tables/DataTypes.h"

#include "engine/base/ZDBException.h"
#include "engine/values/ValueBytes.h"

#include <array>

namespace {

using FT = TFieldType;

// Row order decides several lookups. BaseToAdvancedType(18) gives 31 from the first BLOB row, and
// DatasetTypeToAdvanced(ftBlob) also gives 31, so the WIDEMEMO row is never found by dataset type.
// DatasetTypeToAdvanced(ftWideString) gives 3 from the WIDECHAR row.
constexpr std::array<TZDBDataTypeEntry, kDataTypeCount> kTable = {{
    {"CHAR", 1, 1, FT::ftFixedChar},
    {"FIXEDCHAR", 1, 1, FT::ftFixedChar},
    {"STRING", 2, 3, FT::ftString},
    {"VARCHAR", 2, 3, FT::ftString},
    {"VARCHAR2", 2, 3, FT::ftString},
    {"WIDECHAR", 3, 2, FT::ftWideString},
    {"FIXEDWIDECHAR", 3, 2, FT::ftWideString},
    {"WIDESTRING", 4, 4, FT::ftWideString},
    {"WIDEVARCHAR", 4, 4, FT::ftWideString},
    {"SMALLINT", 6, 6, FT::ftSmallint},
    {"SIGNEDINT16", 6, 6, FT::ftSmallint},
    {"SHORTINT", 5, 5, FT::ftSmallint},
    {"SIGNEDINT8", 5, 5, FT::ftSmallint},
    {"INTEGER", 7, 7, FT::ftInteger},
    {"SIGNEDINT32", 7, 7, FT::ftInteger},
    {"LARGEINT", 8, 8, FT::ftLargeint},
    {"INT64", 8, 8, FT::ftLargeint},
    {"SIGNEDINT64", 8, 8, FT::ftLargeint},
    {"WORD", 10, 10, FT::ftWord},
    {"UNSIGNEDINT16", 10, 10, FT::ftWord},
    {"BYTE", 9, 9, FT::ftWord},
    {"UNSIGNEDINT8", 9, 9, FT::ftWord},
    {"CARDINAL", 11, 11, FT::ftLargeint},
    {"UNSIGNEDINT32", 11, 11, FT::ftLargeint},
    {"AUTOINC", 12, 7, FT::ftAutoInc},
    {"AUTOINCSHORTINT", 13, 5, FT::ftAutoInc},
    {"AUTOINCSMALLINT", 14, 6, FT::ftAutoInc},
    {"AUTOINCINTEGER", 15, 7, FT::ftAutoInc},
    {"AUTOINCLARGEINT", 16, 8, FT::ftLargeint},
    {"AUTOINCBYTE", 17, 9, FT::ftAutoInc},
    {"AUTOINCWORD", 18, 10, FT::ftAutoInc},
    {"AUTOINCCARDINAL", 19, 11, FT::ftAutoInc},
    {"FLOAT", 21, 13, FT::ftFloat},
    {"FLOAT", 21, 13, FT::ftBCD},
    {"SINGLE", 20, 12, FT::ftFloat},
    {"DOUBLE", 21, 13, FT::ftFloat},
    {"EXTENDED", 22, 14, FT::ftFloat},
    {"LOGICAL", 23, 21, FT::ftBoolean},
    {"BOOLEAN", 23, 21, FT::ftBoolean},
    {"BOOL", 23, 21, FT::ftBoolean},
    {"BIT", 23, 21, FT::ftBoolean},
    {"CURRENCY", 24, 22, FT::ftCurrency},
    {"MONEY", 24, 22, FT::ftCurrency},
    {"DATE", 25, 15, FT::ftDate},
    {"TIME", 26, 16, FT::ftTime},
    {"DATETIME", 27, 17, FT::ftDateTime},
    {"TIMESTAMP", 28, 17, FT::ftTimeStamp},
    {"BYTES", 29, 23, FT::ftBytes},
    {"VARBYTES", 30, 24, FT::ftVarBytes},
    {"BLOB", 31, 18, FT::ftBlob},
    {"BLOB", 31, 18, FT::ftParadoxOle},
    {"BLOB", 31, 18, FT::ftTypedBinary},
    {"BLOB", 31, 18, FT::ftDBaseOle},
    {"GRAPHIC", 32, 18, FT::ftGraphic},
    {"MEMO", 33, 19, FT::ftMemo},
    {"CLOB", 33, 19, FT::ftMemo},
    {"FORMATTEDMEMO", 34, 19, FT::ftFmtMemo},
    {"WIDEMEMO", 35, 20, FT::ftBlob},
    {"WIDECLOB", 35, 20, FT::ftMemo},
    {"GUID", 36, 1, FT::ftGuid},
}};

template <typename Match> const TZDBDataTypeEntry* FirstRow(Match match) {
    for (const auto& row : kTable)
        if (match(row)) return &row;
    return nullptr;
}

} // namespace

const TZDBDataTypeEntry& DataTypeEntry(int index) {
    // at throws std::out_of_range for an index outside 0..59 rather than reading past the table.
    return kTable.at(static_cast<size_t>(index));
}

uint8_t AdvancedToBaseType(uint8_t advanced) {
    // Several names share an advanced code and the first wins, so 2 maps to the STRING row's base
    // 3.
    auto row = FirstRow([&](const auto& r) { return r.Advanced == advanced; });
    return row ? row->Base : 0;
}

uint8_t BaseToAdvancedType(uint8_t base) {
    auto row = FirstRow([&](const auto& r) { return r.Base == base; });
    return row ? row->Advanced : 0;
}

TFieldType AdvancedToDatasetType(uint8_t advanced) {
    auto row = FirstRow([&](const auto& r) { return r.Advanced == advanced; });
    return row ? row->DatasetType : FT::ftUnknown;
}

std::string AdvancedTypeName(uint8_t advanced) {
    auto row = FirstRow([&](const auto& r) { return r.Advanced == advanced; });
    // Synonyms resolve to the first name listed: 21 gives FLOAT rather than DOUBLE, and 6 gives
    // SMALLINT.
    return row ? row->Name : "Unknown";
}

std::string BaseTypeName(uint8_t base) {
    auto row = FirstRow([&](const auto& r) { return r.Base == base; });
    return row ? row->Name : "Unknown";
}

uint8_t DatasetTypeToAdvanced(TFieldType type) {
    auto row = FirstRow([&](const auto& r) { return r.DatasetType == type; });
    // A dataset type with no row raises 30289 carrying its numeric value, since it has no name in
    // the table.
    if (!row)
        throw EZDBException(30289, "Unknown DataType: '%s'",
                            {std::to_string(static_cast<int32_t>(type))});
    return row->Advanced;
}

uint8_t AdvancedTypeByName(const std::string& name) {
    std::string upper = name;
    // Only ASCII a..z are upper-cased, by subtracting 32, so "varchar" matches VARCHAR and yields
    // 2; other bytes are compared as they are.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    auto row = FirstRow([&](const auto& r) { return upper == r.Name; });
    return row ? row->Advanced : 0;
}

int32_t MemoryDataSize(uint8_t base, int32_t fieldSize) {
    switch (base) {
    // These take one byte beyond the declared size: a STRING of 10 takes 11 bytes, and a wide
    // string of 10 takes (10 + 1) * 2 = 22.
    case bftChar:
    case bftString:
    case bftBytes:
    case bftVarBytes:
        return fieldSize + 1;
    case bftWideChar:
    case bftWideString:
        return (fieldSize + 1) * 2;
    case bftBlob:
    case bftMemo:
    case bftWideMemo:
        return kBlobMemorySize;
    default:
        // The fixed-size kinds are sized where the values are read and written.
        if (int32_t size = zdb::FixedValueSize(base); size > 0) return size;
        // BaseTypeName gives "Unknown" for a code outside the table, and that text is what the
        // message then carries.
        throw EZDBException(30050, "Unknown DataType: '%s'", {BaseTypeName(base)});
    }
}
