/*
 * Tests the data type tables: lookup of type names and their aliases, the maps between advanced,
 * base and dataset field types, and the in-memory size of each base type. Each lookup is checked
 * against fixed expected codes, names, sizes or error messages. For unknown codes or dataset types
 * the tests expect either 0, "Unknown" or an error.
 */
#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"

#include <gtest/gtest.h>

namespace {

// Returns the thrown message, or an empty string when nothing is thrown, so a missing throw makes
// the caller's comparison fail.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EZDBException& e) {
        return e.Message();
    }
    return "";
}

TEST(DataTypes, AliasesResolveToTheSameAdvancedType) {
    struct Case {
        const char* alias;
        const char* name;
    } cases[] = {{"VARCHAR2", "STRING"}, {"clob", "MEMO"},        {"MONEY", "CURRENCY"},
                 {"BIT", "LOGICAL"},     {"Int64", "LARGEINT"},   {"FIXEDCHAR", "CHAR"},
                 {"DOUBLE", "FLOAT"},    {"WIDECLOB", "WIDEMEMO"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        // An unknown name yields 0, so without this check two unknown names would compare equal
        // and pass. Mixed-case aliases such as "clob" and "Int64" show that the lookup ignores
        // case.
        EXPECT_NE(AdvancedTypeByName(c.alias), 0);
        EXPECT_EQ(AdvancedTypeByName(c.alias), AdvancedTypeByName(c.name));
    }
    EXPECT_EQ(AdvancedTypeName(aftString), "STRING");
    EXPECT_EQ(AdvancedTypeName(aftFloat), "FLOAT");
    EXPECT_EQ(AdvancedTypeName(99), "Unknown");
    EXPECT_EQ(AdvancedTypeByName("NOSUCH"), 0);
}

TEST(DataTypes, TableShape) {
    // Every advanced code 1..36 has a row, and the first row of each base code names it as the
    // value type does.
    for (uint8_t a = 1; a <= 36; ++a)
        EXPECT_NE(AdvancedToBaseType(a), 0) << int(a);
    for (uint8_t b = 0; b <= 25; ++b)
        EXPECT_EQ(BaseTypeName(b), BaseFieldTypeName(b)) << int(b);
    EXPECT_EQ(AdvancedToBaseType(aftGuid), bftChar);
    EXPECT_EQ(AdvancedToBaseType(aftAutoInc), bftInteger);
    EXPECT_EQ(AdvancedToBaseType(aftTimeStamp), bftDateTime);
    EXPECT_EQ(BaseToAdvancedType(bftShortint), aftShortint);
    EXPECT_EQ(BaseToAdvancedType(bftDateTime), aftDateTime);
    EXPECT_EQ(AdvancedToBaseType(0), 0);
    // DataTypeEntry is indexed by row, and rows are not advanced codes: row 33 and row 59 are
    // checked by their contents.
    EXPECT_EQ(DataTypeEntry(33).DatasetType, TFieldType::ftBCD);
    EXPECT_EQ(std::string(DataTypeEntry(59).Name), "GUID");
}

TEST(DataTypes, DatasetFieldTypes) {
    using FT = TFieldType;
    struct Case {
        FT type;
        uint8_t advanced;
    } cases[] = {{FT::ftWideString, aftWideChar}, {FT::ftWord, aftWord},
                 {FT::ftSmallint, aftSmallint},   {FT::ftFloat, aftFloat},
                 {FT::ftBCD, aftFloat},           {FT::ftParadoxOle, aftBlob},
                 {FT::ftLargeint, aftLargeint},   {FT::ftAutoInc, aftAutoInc},
                 {FT::ftMemo, aftMemo},           {FT::ftGuid, aftGuid}};
    for (const Case& c : cases)
        EXPECT_EQ(DatasetTypeToAdvanced(c.type), c.advanced);
    EXPECT_EQ(AdvancedToDatasetType(aftCardinal), FT::ftLargeint);
    EXPECT_EQ(AdvancedToDatasetType(aftWideMemo), FT::ftBlob);
    // ftCursor has no advanced type, and the error message carries its ordinal, 22.
    EXPECT_EQ(ErrorOf([] { DatasetTypeToAdvanced(FT::ftCursor); }),
              "Unknown DataType: '22' - Native error: 30289");
}

// Sizes follow fieldSize: for example, a string of 30 takes 31 bytes, a wide string of 30 takes 62
// bytes, and types with fixed sizes ignore the field size passed as 0.
TEST(DataTypes, DataSizes) {
    struct Case {
        uint8_t base;
        int32_t fieldSize;
        int32_t size;
    } cases[] = {{bftString, 30, 31}, {bftWideString, 30, 62}, {bftBytes, 16, 17},
                 {bftChar, 38, 39},   {bftBlob, 0, 10},        {bftExtended, 0, 10},
                 {bftLogical, 0, 2},  {bftDateTime, 0, 8},     {bftVarBytes, 5, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(MemoryDataSize(c.base, c.fieldSize), c.size) << int(c.base);
    // Base code 25 has a name row but no size, so MemoryDataSize throws.
    EXPECT_EQ(ErrorOf([] { MemoryDataSize(25, 1); }),
              "Unknown DataType: 'Unknown' - Native error: 30050");
}

} // namespace
