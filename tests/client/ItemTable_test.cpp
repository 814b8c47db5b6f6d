// The item table's definition and the catalogue's rules for hex, typ and grafika.
#include "client/ItemTable.h"
#include "client/ItemValues.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDefs.h"

#include <gtest/gtest.h>

namespace {

// The cases pin the text as the number's 32-bit two's-complement pattern in lower case, so -1
// gives "ffffffff" and INT32_MIN gives "80000000" with no minus sign, and zero gives "0" rather
// than an empty text.
TEST(ItemValuesTest, HexIsLowerCaseWithoutLeadingZeros) {
    const struct {
        int32_t number;
        const char* hex;
    } cases[] = {{0, "0"},
                 {9, "9"},
                 {10, "a"},
                 {255, "ff"},
                 {4096, "1000"},
                 {65535, "ffff"},
                 {0x7fffffff, "7fffffff"},
                 {-1, "ffffffff"},
                 {INT32_MIN, "80000000"}};
    for (const auto& c : cases)
        EXPECT_EQ(ItemHexText(c.number), c.hex) << c.number;
}

// The extension is taken from the last dot of the last path segment and kept as spelt. "x.y.jpg"
// gives ".jpg", "Photo.PNG" gives ".PNG", and "dir.png/file" is refused because its only dot lies
// in a folder name. Only the four listed endings pass, so ".jpeg", ".tif" and a bare "a." are
// refused.
TEST(ItemValuesTest, PictureTypeIsTheExtensionAsSpelt) {
    const struct {
        const char* file;
        const char* type; // nullptr: refused
    } cases[] = {
        {"a.bmp", ".bmp"},
        {"pictures/art/0015.gif", ".gif"},
        {"x.y.jpg", ".jpg"},
        {"Photo.PNG", ".PNG"},
        {"dir.png/file.Jpg", ".Jpg"},
        {".png", ".png"},
        {"a.jpeg", nullptr},
        {"a.tif", nullptr},
        {"a.bmp.txt", nullptr},
        {"png", nullptr},
        {"dir.png/file", nullptr},
        {"a.", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // Comparing against an optional, not a string, also fails the expectation when a refused
        // name unexpectedly yields a value.
        const std::optional<std::string> type = ItemPictureType(c.file);
        if (c.type)
            EXPECT_EQ(type, std::optional<std::string>(c.type)) << c.file;
        else
            EXPECT_FALSE(type.has_value()) << c.file;
    }
}

// The empty kind is accepted along with the three names. Matching is exact and case-sensitive, so
// a changed letter case, a trailing space or a blank are all refused.
TEST(ItemValuesTest, KindsAreTheCatalogueListsEntries) {
    for (const char* kind : {"", "Tile", "Art", "Gump"})
        EXPECT_TRUE(IsItemKind(kind)) << kind;
    for (const char* kind : {"tile", "ART", "Gump ", "Item", " "})
        EXPECT_FALSE(IsItemKind(kind)) << kind;
}

TEST(ItemTableTest, FieldsInRecordOrderWithTheirTypes) {
    TZDBFieldDefs fields;
    TItemTable::MakeFieldDefs(fields);
    // ASSERT rather than EXPECT, because the loop below indexes the ten-entry names array by
    // fields.Count() and a longer definition would read past it.
    ASSERT_EQ(fields.Count(), TItemTable::FieldCount);
    const char* names[] = {"id",        "cislo",        "hex",     "jmeno", "script",
                           "kategorie", "podkategorie", "grafika", "typ",   "obrazek"};
    for (int32_t i = 0; i < fields.Count(); ++i)
        EXPECT_EQ(fields.GetFieldDef(i).Name, names[i]);
    // The id field uses one of the autoincrement types, and cislo is a plain integer.
    EXPECT_TRUE(IsAdvancedAutoincType(fields.GetFieldDef(TItemTable::fId).AdvancedFieldType));
    EXPECT_EQ(fields.GetFieldDef(TItemTable::fCislo).AdvancedFieldType, aftInteger);
    // Every hex text of a 32-bit number fits.
    EXPECT_GE(fields.GetFieldDef(TItemTable::fHex).FieldSize, 8);
    // The longest kind and picture type fit.
    EXPECT_GE(fields.GetFieldDef(TItemTable::fGrafika).FieldSize, 4);
    // Four characters are needed for the longest accepted types, such as ".bmp".
    EXPECT_GE(fields.GetFieldDef(TItemTable::fTyp).FieldSize, 4);
    // Every free-text field is stored as a wide string.
    for (TItemTable::TField text : {TItemTable::fJmeno, TItemTable::fScript, TItemTable::fKategorie,
                                    TItemTable::fPodkategorie})
        EXPECT_TRUE(IsAdvancedWideStringType(fields.GetFieldDef(text).AdvancedFieldType));

    const TZDBFieldDef& picture = fields.GetFieldDef(TItemTable::fObrazek);
    EXPECT_EQ(picture.AdvancedFieldType, aftBlob);
    // The picture is a compressed BLOB using algorithm 1. The mode is a compression level, which
    // is why it is bounded to 1-9 below.
    EXPECT_EQ(picture.BlobCompressionAlgorithm, 1);
    EXPECT_GE(picture.BlobCompressionMode, 1); // a field accepts levels 1-9
    EXPECT_LE(picture.BlobCompressionMode, 9);
    EXPECT_GT(picture.BlobBlockSize, 0);
    // Offsets follow each other after the null bitmap.
    EXPECT_EQ(fields.GetFieldDef(0).Offset, fields.NullBitmapSize());
    // Fields are packed with no gaps. For example, if field 0 starts at a bitmap size of 2 with a
    // DataSize of 4, field 1 must start at 6.
    for (int32_t i = 1; i < fields.Count(); ++i)
        EXPECT_EQ(fields.GetFieldDef(i).Offset,
                  fields.GetFieldDef(i - 1).Offset + fields.GetFieldDef(i - 1).DataSize);
}

TEST(ItemTableTest, IndexesServeIdLookupsAndTheCisloOrder) {
    TZDBIndexDefs indexes;
    TItemTable::MakeIndexDefs(indexes);
    // ASSERT stops the test here if either lookup below could hit a different set of indexes.
    ASSERT_EQ(indexes.Count(), 2);
    const TZDBIndexDef* primary = indexes.FindIndex(TItemTable::PrimaryIndexName);
    const TZDBIndexDef* order = indexes.FindIndex(TItemTable::CisloIndexName);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(order, nullptr);
    // The primary index is unique and covers only id.
    EXPECT_TRUE(primary->Primary);
    EXPECT_TRUE(primary->Unique);
    ASSERT_EQ(primary->ColumnCount(), 1);
    EXPECT_EQ(primary->GetColumn(0).FieldName, "id");
    EXPECT_FALSE(order->Unique); // an item number may be shared by items of other kinds
    ASSERT_EQ(order->ColumnCount(), 1);
    EXPECT_EQ(order->GetColumn(0).FieldName, "cislo");
    // The cislo order is ascending and compares case-sensitively.
    EXPECT_FALSE(order->GetColumn(0).Descending);
    EXPECT_FALSE(order->GetColumn(0).CaseInsensitive);
}

} // namespace
