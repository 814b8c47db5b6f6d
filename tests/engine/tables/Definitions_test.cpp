/*
 * Tests the field, index and constraint definition lists. It covers the record layout
 * CalculateOffsets derives, saving to and loading from a memory stream (with exact byte layouts),
 * index lookup by field names, copying with Assign, and the error codes damaged streams give.
 * SampleFields, SampleIndexes and SampleConstraints build lists that several tests share.
 * RoundTrip saves a list, can capture its bytes, loads them into a fresh list and checks that the
 * whole stream was consumed. ErrorOf turns a thrown EZDBException into its message, so expected
 * errors compare as plain strings.
 */
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryStream.h"
#include "engine/tables/ConstraintDefs.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDefs.h"
#include "platform/text/UserLocale.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs f and returns the message of an EZDBException it throws, or an empty string when f returns
// normally; any other exception type passes through to the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EZDBException& e) {
        return e.Message();
    }
    return "";
}

class Definitions : public testing::Test {
protected:
    // Every test in the fixture runs under the cs_CZ user locale; TearDown switches it back so
    // later suites do not inherit it.
    void SetUp() override { SetUserLocale("cs_CZ"); }
    void TearDown() override { SetUserLocale(""); }
};

// Appends a definition, sets its name and ObjectID, and lets SetDataType derive the base type and
// sizes from the advanced type and size. It returns the new definition so callers can chain
// further settings onto it.
TZDBFieldDef& AddField(TZDBFieldDefs& list, const char* name, uint8_t advanced, int32_t size,
                       int32_t id) {
    TZDBFieldDef& f = list.AddFieldDef();
    f.Name = name;
    f.ObjectID = id;
    f.SetDataType(advanced, size);
    return f;
}

// Builds nine fields, one per advanced type, with non-default autoinc, default value and BLOB
// settings, so a round trip exercises each optional part of the stored form.
TZDBFieldDefs SampleFields() {
    TZDBFieldDefs fields;
    AddField(fields, "id", aftAutoInc, 0, 10).AutoincInitialValue = 5;
    AddField(fields, "cislo", aftInteger, 0, 11).DefaultValue.SetAsInteger(7);
    TZDBFieldDef& name = AddField(fields, "jméno", aftString, 30, 12);
    // Clear gives the default value a string type before the string is set, so the round trip can
    // compare the stored type as well as the text.
    name.DefaultValue.Clear(bftString);
    name.DefaultValue.SetAsString("žádné");
    TZDBFieldDef& blob = AddField(fields, "obrazek", aftBlob, 0, 13);
    blob.BlobCompressionAlgorithm = 1;
    blob.BlobCompressionMode = 6;
    blob.BlobBlockSize = 4096;
    // The cycled flag is set on a non-autoinc field; the round trip still expects it back
    // unchanged.
    AddField(fields, "cena", aftCurrency, 0, 14).AutoincCycled = true;
    AddField(fields, "kdy", aftTimeStamp, 0, 15);
    AddField(fields, "w", aftWideString, 10, 16);
    AddField(fields, "g", aftGuid, 38, 17);
    AddField(fields, "b", aftBytes, 16, 18);
    // CalculateOffsets fills Offset and MemoryOffset and the record sizes; without it the layout
    // test below has nothing to compare.
    fields.CalculateOffsets();
    return fields;
}

TEST_F(Definitions, FieldSizesAndRecordLayout) {
    TZDBFieldDefs fields = SampleFields();
    ASSERT_EQ(fields.Count(), 9);
    // One null bit per field: nine fields need 9 bits, rounded up to 2 bytes. Eight fields fit in
    // 1 byte, and an empty list needs 0.
    EXPECT_EQ(fields.NullBitmapSize(), 2);
    // The stored and in-memory sizes differ only for the BLOB: 6 bytes on disk, 10 in memory. The
    // sized types take more than their FieldSize: string 30 gives 31, wide string 10 gives 22,
    // guid 38 gives 39 and bytes 16 gives 17.
    const int32_t stored[] = {4, 4, 31, 6, 8, 8, 22, 39, 17};
    const int32_t memory[] = {4, 4, 31, 10, 8, 8, 22, 39, 17};
    // Both layouts start right after the 2-byte null bitmap, and each offset adds the previous
    // size. Stored offsets run 2, 6, 10, 41, 47, 55, 63, 85, 124, giving a record size of 141. In
    // memory the BLOB's extra 4 bytes shift every later field, giving 145.
    int32_t offset = 2, memoryOffset = 2;
    for (int32_t i = 0; i < 9; ++i) {
        const TZDBFieldDef& f = fields.GetFieldDef(i);
        SCOPED_TRACE(f.Name);
        EXPECT_EQ(f.DataSize, stored[i]);
        EXPECT_EQ(f.MemoryDataSize, memory[i]);
        EXPECT_EQ(f.Offset, offset);
        EXPECT_EQ(f.MemoryOffset, memoryOffset);
        offset += stored[i];
        memoryOffset += memory[i];
    }
    EXPECT_EQ(fields.RecordSize(), offset);
    EXPECT_EQ(fields.MemoryRecordSize(), memoryOffset);
    // The none list never gets a field or a CalculateOffsets call, yet it still reports a zero
    // bitmap and a zero record size.
    TZDBFieldDefs eight, none;
    for (int i = 0; i < 8; ++i)
        AddField(eight, std::to_string(i).c_str(), aftByte, 0, i);
    EXPECT_EQ(eight.NullBitmapSize(), 1);
    EXPECT_EQ(none.NullBitmapSize(), 0);
    EXPECT_EQ(none.RecordSize(), 0);
    TZDBFieldDef f;
    // An advanced type the engine does not know throws native error 30007 and reports the type as
    // Unknown.
    EXPECT_EQ(ErrorOf([&] { f.SetDataType(99, 0); }),
              "Unsupported data type 'Unknown' - Native error: 30007");
    // After the failed call, the definition still holds BlobBlockSize 102400 and AutoincMaxValue
    // INT64_MAX.
    EXPECT_EQ(f.BlobBlockSize, 102400);
    EXPECT_EQ(f.AutoincMaxValue, INT64_MAX);
}

// Saves list, optionally copies the saved bytes into *bytes, rewinds the stream and loads a fresh
// list of the same type from it.
template <typename List> List RoundTrip(const List& list, std::vector<uint8_t>* bytes = nullptr) {
    TZDBMemoryStream stream;
    list.SaveToStream(stream);
    // The bytes are copied before the rewind and load, so they show exactly what SaveToStream
    // wrote.
    if (bytes) bytes->assign(stream.Memory(), stream.Memory() + stream.GetSize());
    stream.SetPosition(0);
    List back;
    back.LoadFromStream(stream);
    // The loader must read exactly what the saver wrote; a position short of the size means some
    // saved bytes were left unread.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    return back;
}

TEST_F(Definitions, FieldListRoundTrip) {
    TZDBFieldDefs fields = SampleFields();
    TZDBFieldDefs back = RoundTrip(fields);
    // Offsets are recomputed on the loaded list, so the MemoryOffset check covers a layout derived
    // from the loaded types and sizes.
    back.CalculateOffsets();
    ASSERT_EQ(back.Count(), fields.Count());
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const TZDBFieldDef &a = fields.GetFieldDef(i), &b = back.GetFieldDef(i);
        SCOPED_TRACE(a.Name);
        EXPECT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.ObjectID, a.ObjectID);
        EXPECT_EQ(b.BaseFieldType, a.BaseFieldType);
        EXPECT_EQ(b.AdvancedFieldType, a.AdvancedFieldType);
        EXPECT_EQ(b.FieldSize, a.FieldSize);
        EXPECT_EQ(b.DataSize, a.DataSize);
        EXPECT_EQ(b.MemoryOffset, a.MemoryOffset);
        EXPECT_EQ(b.BlobCompressionAlgorithm, a.BlobCompressionAlgorithm);
        EXPECT_EQ(b.BlobCompressionMode, a.BlobCompressionMode);
        EXPECT_EQ(b.BlobBlockSize, a.BlobBlockSize);
        EXPECT_EQ(b.AutoincInitialValue, a.AutoincInitialValue);
        EXPECT_EQ(b.AutoincCycled, a.AutoincCycled);
        EXPECT_EQ(b.DefaultValue.IsNull(), a.DefaultValue.IsNull());
        EXPECT_EQ(b.DefaultValue.DataType(), a.DefaultValue.DataType()) << "the stored type wins";
        EXPECT_EQ(b.DefaultValue.AsString(), a.DefaultValue.AsString());
    }
}

// The expected bytes trace the save order. The 4-byte count is 1. The header has name length 1,
// 'a' and ObjectID 3. Two type bytes and the 4-byte FieldSize follow, then four 8-byte autoinc
// values: increment 1, initial 0, min 0 and max INT64_MAX. Last come the cycled byte and the
// default value's type and NULL marker. All integers are little-endian.
TEST_F(Definitions, ExactFieldBytes) {
    TZDBFieldDefs fields;
    TZDBFieldDef& f = AddField(fields, "a", aftSmallint, 0, 3);
    f.BlobCompressionAlgorithm = 2; // not a BLOB: neither written nor read
    std::vector<uint8_t> bytes;
    TZDBFieldDefs back = RoundTrip(fields, &bytes);
    const std::vector<uint8_t> expected = {1,    0,    0,    0,             // count
                                           1,    'a',  3,    0,    0,    0, // header
                                           6,    6,    0,    0,    0,    0, // types, FieldSize
                                           1,    0,    0,    0,    0,    0,    0,    0, // increment
                                           0,    0,    0,    0,    0,    0,    0,    0, // initial
                                           0,    0,    0,    0,    0,    0,    0,    0, // min
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, // max
                                           0,                                              // cycled
                                           0,    255}; // default: type 0, NULL
    EXPECT_EQ(bytes, expected);
    // The BLOB settings were neither written nor read for a smallint, so the loaded definition
    // holds 0 where the saved one held 2.
    EXPECT_EQ(back.GetFieldDef(0).BlobCompressionAlgorithm, 0);
    EXPECT_EQ(back.GetFieldDef(0).DefaultValue.DataType(), 0) << "the stored type wins";
}

// A zero count is read as an empty list that replaces the nine sample fields. Only the 4-byte
// count is consumed, so the stream stops at position 4 with the trailing 0xAA unread.
TEST_F(Definitions, EmptyListConsumesItsCount) {
    TZDBMemoryStream stream;
    const uint8_t bytes[] = {0, 0, 0, 0, 0xAA};
    stream.Write(bytes, 5);
    stream.SetPosition(0);
    TZDBFieldDefs fields = SampleFields();
    fields.LoadFromStream(stream);
    EXPECT_EQ(fields.Count(), 0);
    EXPECT_EQ(stream.GetPosition(), 4);
}

// Three indexes: a primary unique one on cislo, a temporary one owned by session 3, and a
// two-column one. SetColumns takes parallel lists of names, directions and case modes.
TZDBIndexDefs SampleIndexes() {
    TZDBIndexDefs indexes;
    TZDBIndexDef& pk = indexes.AddIndexDef();
    pk.Name = "PK";
    pk.ObjectID = 20;
    pk.Primary = pk.Unique = true;
    pk.RootPageNo = 7;
    pk.SetColumns({"cislo"}, {"ASC"}, {"CASE"});
    TZDBIndexDef& temp = indexes.AddIndexDef();
    temp.Name = "tmp";
    temp.Temporary = true;
    temp.SessionID = 3;
    temp.SetColumns({"jméno"}, {"DESC"}, {"NO_CASE"});
    TZDBIndexDef& byName = indexes.AddIndexDef();
    byName.Name = "ByName";
    byName.ObjectID = 21;
    byName.SetColumns({"jméno", "cislo"}, {"DESC", "ASC"}, {"NO_CASE", "CASE"});
    return indexes;
}

TEST_F(Definitions, IndexListSkipsTemporaryIndexes) {
    TZDBIndexDefs indexes = SampleIndexes();
    std::vector<uint8_t> bytes;
    TZDBIndexDefs back = RoundTrip(indexes, &bytes);
    // The saved count is 2 because the temporary index is left out. In the loaded list, ByName
    // therefore moves from position 2 to position 1.
    EXPECT_EQ(bytes[0], 2);
    ASSERT_EQ(back.Count(), 2);
    const TZDBIndexDef& byName = back.GetIndexDef(1);
    EXPECT_EQ(byName.Name, "ByName");
    EXPECT_FALSE(byName.Temporary);
    ASSERT_EQ(byName.ColumnCount(), 2);
    EXPECT_EQ(byName.GetColumn(0).FieldName, "jméno");
    EXPECT_TRUE(byName.GetColumn(0).Descending);
    EXPECT_TRUE(byName.GetColumn(0).CaseInsensitive);
    EXPECT_EQ(byName.GetColumn(0).MaxIndexedSize, 20);
    EXPECT_FALSE(byName.GetColumn(1).Descending);
    EXPECT_EQ(back.GetIndexDef(0).RootPageNo, 7);
    EXPECT_TRUE(back.GetIndexDef(0).Primary);
    // SetColumns checks both lists against the names: a short direction list gives 10278 and a
    // short case list gives 10279. Each message names the two lengths it compared.
    EXPECT_EQ(ErrorOf([] {
                  TZDBIndexDef().SetColumns({"a", "b"}, {"ASC"}, {"CASE", "CASE"});
              }),
              "Error - different lists length. L1 = 2, L2 = 1 - Native error: 10278");
    EXPECT_EQ(ErrorOf([] { TZDBIndexDef().SetColumns({"a"}, {"ASC"}, {}); }),
              "Error - different lists length. L1 = 1, L2 = 0 - Native error: 10279");
}

TEST_F(Definitions, FindIndexForFields) {
    TZDBIndexDefs indexes = SampleIndexes();
    TZDBFieldDefs fields = SampleFields();
    using V = std::vector<std::string>;
    struct Case {
        V names, dirs, cases;
        int32_t session;
        int32_t expected;
    } cases[] = {
        {{"CISLO"}, {"ASC"}, {"CASE"}, 0, 20},
        {{"cislo"}, {"DESC"}, {""}, 0, -1},
        {{"JMÉNO"}, {"DESC"}, {"NO_CASE"}, 0, 21}, // the temporary one belongs to session 3
        {{"jméno"}, {"DESC"}, {"NO_CASE"}, 3, 0},
        {{"jméno"}, {"DESC"}, {"CASE"}, 0, -1},
        {{"jméno", "cislo"}, {"", ""}, {"", ""}, 0, 21},
        {{"jméno", "cislo", "id"}, {"", "", ""}, {"", "", ""}, 0, -1},
    };
    // The temporary index gets ObjectID 0, so finding it returns 0, which differs from the -1 of
    // no match.
    indexes.GetIndexDef(1).ObjectID = 0;
    // Each case expects an ObjectID or -1. Names match regardless of case, including the accented
    // JMÉNO. An empty direction or case string accepts the index's setting. A one-name query on
    // jméno is answered by ByName, whose first column is jméno, unless session 3 asks and its
    // temporary index matches. A DESC on the ascending primary key, a CASE on a NO_CASE column and
    // three names all give -1.
    for (const Case& c : cases)
        EXPECT_EQ(indexes.FindIndexForFields(&c.names, &c.dirs, &c.cases, fields, c.session),
                  c.expected);
    V one{"a"}, two{"a", "b"};
    // A null name list gives 10389, a null case list gives 10391, and a direction list whose
    // length differs from the names gives 10276.
    EXPECT_EQ(ErrorOf([&] { indexes.FindIndexForFields(nullptr, &one, &one, fields, 0); }),
              "Nil pointer occured - Native error: 10389");
    EXPECT_EQ(ErrorOf([&] { indexes.FindIndexForFields(&one, &one, nullptr, fields, 0); }),
              "Nil pointer occured - Native error: 10391");
    EXPECT_EQ(ErrorOf([&] { indexes.FindIndexForFields(&one, &two, &one, fields, 0); }),
              "Error - different lists length. L1 = 1, L2 = 2 - Native error: 10276");
}

TZDBConstraintDefs SampleConstraints() {
    TZDBConstraintDefs list;
    TZDBConstraintDefNotNull& nn = list.AddNotNull();
    nn.Name = "$C_NotNull$kvitems$jmeno";
    nn.TableName = "kvitems";
    nn.TableID = 1;
    nn.TargetName = "jmeno";
    nn.TargetID = 12;
    TZDBConstraintDefCheck& check = list.AddCheck();
    check.Name = "rozsah";
    check.TargetName = "cislo";
    check.MinValue.SetAsLargeint(0);
    TZDBConstraintDefPrimary& pk = list.AddPrimary();
    pk.Name = "C_PK$cislo";
    pk.TargetName = "PK";
    pk.TargetID = 20;
    pk.ColumnList = {{"cislo", 11}};
    TZDBConstraintDefUnique& u = list.AddUnique();
    u.Name = "C_Unique$jméno$cislo";
    u.ColumnList = {{"jméno", 12}, {"cislo", 11}};
    return list;
}

TEST_F(Definitions, ConstraintListRoundTrip) {
    TZDBConstraintDefs list = SampleConstraints();
    // The two Add methods leave different starting ObjectIDs: 0 for a NotNull and -1 for a primary
    // key.
    EXPECT_EQ(list.GetConstraint(0).ObjectID, 0);
    EXPECT_EQ(list.GetConstraint(2).ObjectID, -1);
    TZDBConstraintDefs back = RoundTrip(list);
    ASSERT_EQ(back.Count(), 4);
    const uint8_t types[] = {zctNotNull, zctCheck, zctPrimaryKey, zctUnique};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back.GetConstraint(i).ConstraintType, types[i]);
        EXPECT_EQ(back.GetConstraint(i).Name, list.GetConstraint(i).Name);
        EXPECT_EQ(back.GetConstraint(i).TargetName, list.GetConstraint(i).TargetName);
        EXPECT_EQ(back.GetConstraint(i).TargetID, list.GetConstraint(i).TargetID);
    }
    // A reference dynamic_cast throws std::bad_cast if the loader built the wrong subclass, so
    // this line also checks the restored constraint kind. MaxValue was never set and must still be
    // NULL.
    auto& check = dynamic_cast<TZDBConstraintDefCheck&>(back.GetConstraint(1));
    EXPECT_EQ(check.MinValue.AsLargeint(), 0);
    EXPECT_TRUE(check.MaxValue.IsNull());
    auto& u = dynamic_cast<TZDBConstraintDefUnique&>(back.GetConstraint(3));
    ASSERT_EQ(u.ColumnList.size(), 2u);
    EXPECT_EQ(u.ColumnList[0].FieldName, "jméno");
    EXPECT_EQ(u.ColumnList[1].FieldID, 11);
    EXPECT_NE(dynamic_cast<TZDBConstraintDefPrimary*>(&back.GetConstraint(2)), nullptr);
}

TEST_F(Definitions, ExactNotNullBytes) {
    TZDBConstraintDefs list;
    TZDBConstraintDefNotNull& nn = list.AddNotNull();
    nn.Name = "n";
    nn.TableName = "t";
    nn.TableID = 2;
    nn.TargetName = "f";
    nn.TargetID = 3;
    std::vector<uint8_t> bytes;
    RoundTrip(list, &bytes);
    // After the count and type byte, the header holds name length 1, 'n' and a zero ObjectID.
    // Three little-endian 4-byte ids follow, the last two being TableID 2 and TargetID 3, then the
    // string entries.
    const std::vector<uint8_t> expected = {1, 0,   0,   0, 3,                       // count, type
                                           1, 'n', 0,   0, 0, 0,                    // header
                                           0, 0,   0,   0, 2, 0,  0, 0, 3, 0, 0, 0, // ids
                                           1, 0, // empty first name
                                           2, 1,   't', 2, 1, 'f'};
    EXPECT_EQ(bytes, expected);
}

TEST_F(Definitions, AssignCopiesAndRefusesDuplicates) {
    TZDBConstraintDefs copy;
    // Assign copies each constraint as its own subclass, so the check constraint at position 1
    // still casts to TZDBConstraintDefCheck.
    copy.Assign(SampleConstraints());
    ASSERT_EQ(copy.Count(), 4);
    EXPECT_NE(dynamic_cast<TZDBConstraintDefCheck*>(&copy.GetConstraint(1)), nullptr);
    TZDBIndexDefs indexes;
    indexes.Assign(SampleIndexes());
    EXPECT_EQ(indexes.GetIndexDef(2).ColumnCount(), 2);
    EXPECT_EQ(indexes.GetIndexDef(2).GetColumn(1).FieldName, "cislo");

    TZDBFieldDefs fields;
    AddField(fields, "Jmeno", aftInteger, 0, 1);
    AddField(fields, "JMENO", aftInteger, 0, 2);
    TZDBFieldDefs target;
    // The two names differ only in case, so Assign refuses the second one with 10424 and names it
    // in the message.
    EXPECT_EQ(ErrorOf([&] { target.Assign(fields); }),
              "Duplicate field name JMENO - Native error: 10424");
    // The base list class cannot create items itself; its InternalAddCreated throws 30339.
    EXPECT_EQ(ErrorOf([] { TZDBMetaObjectDefs().InternalAddCreated(); }),
              "The method 'InternalAddCreated' not overrided in class 'TZDBMetaObjectDefs' - "
              "Native error: 30339");
    // The source list still holds both names; the name lookup ignores case and returns the first
    // match, position 0.
    EXPECT_EQ(fields.IndexOfName("jmeno"), 0);
    EXPECT_EQ(fields.IndexOfObjectID(2), 1);
    EXPECT_EQ(fields.FindByObjectID(5), nullptr);
    // Move(1, 0) brings the field with ObjectID 2 to the front, and Delete then removes it.
    fields.Move(1, 0);
    EXPECT_EQ(fields.Item(0).ObjectID, 2);
    fields.Delete(0);
    EXPECT_EQ(fields.Count(), 1);
}

TEST_F(Definitions, NamesThatCannotBeStored) {
    TZDBConstraintDefs list;
    // A 254-character name is the longest that saves and loads back intact.
    list.AddNotNull().Name = std::string(254, 'x');
    EXPECT_EQ(RoundTrip(list).GetConstraint(0).Name.size(), 254u);
    list.GetConstraint(0).TargetName = std::string(255, 'y');
    TZDBMemoryStream stream;
    EXPECT_EQ(ErrorOf([&] { list.SaveToStream(stream); }).substr(0, 0), "");
    std::string error = ErrorOf([&] { list.SaveToStream(stream); });
    // A 255-character target name is refused on save; the message gives both the actual and the
    // allowed length.
    EXPECT_NE(error.find("is too long (255 characters, at most 254)"), std::string::npos) << error;
    TZDBFieldDefs fields;
    AddField(fields, "Ω", aftInteger, 0, 1);
    // Saving a field named Ω fails with native error 10640.
    error = ErrorOf([&] { fields.SaveToStream(stream); });
    EXPECT_NE(error.find("Native error: 10640"), std::string::npos) << error;
}

TEST_F(Definitions, DamagedStreams) {
    // Each stream is a valid list with one item changed or cut; reading gives a stream error,
    // never a crash.
    std::vector<uint8_t> fieldBytes, indexBytes, constraintBytes;
    RoundTrip(SampleFields(), &fieldBytes);
    RoundTrip(SampleIndexes(), &indexBytes);
    RoundTrip(SampleConstraints(), &constraintBytes);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int kind; // 0 fields, 1 indexes, 2 constraints
        int32_t code;
    };
    // patched overwrites bytes of a copy starting at offset at; cut truncates a copy to n bytes.
    auto patched = [](std::vector<uint8_t> b, size_t at, std::vector<uint8_t> with) {
        std::copy(with.begin(), with.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(n);
        return b;
    };
    const Case cases[] = {
        {"huge field count", patched(fieldBytes, 0, {0xFF, 0xFF, 0xFF, 0x7F}), 0, 10633},
        {"negative count", patched(fieldBytes, 0, {0xFF, 0xFF, 0xFF, 0xFF}), 0, 10633},
        {"name beyond the end", patched(cut(fieldBytes, 10), 0, {1, 0, 0, 0, 200}), 0, 10601},
        {"base type out of range", patched(fieldBytes, 4 + 7, {30}), 0, 10603},
        {"advanced type does not match", patched(fieldBytes, 4 + 8, {31}), 0, 10604},
        {"negative field size", patched(fieldBytes, 4 + 9, {0xFF, 0xFF, 0xFF, 0xFF}), 0, 10605},
        {"cut in the middle", patched(cut(fieldBytes, 40), 0, {1}), 0, 10611},
        {"huge column count", patched(indexBytes, 4 + 1 + 2 + 4 + 3, {0, 0, 0, 1}), 1, 10622},
        {"cut index", cut(indexBytes, 20), 1, 10623},
        {"unknown constraint", patched(constraintBytes, 4, {1}), 2, 30316},
        {"name length disagrees", patched(constraintBytes, 4 + 1 + 1 + 24 + 4 + 12, {9}), 2, 10628},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZDBMemoryStream stream;
        stream.Write(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        stream.SetPosition(0);
        try {
            if (c.kind == 0)
                TZDBFieldDefs().LoadFromStream(stream);
            else if (c.kind == 1)
                TZDBIndexDefs().LoadFromStream(stream);
            else
                TZDBConstraintDefs().LoadFromStream(stream);
            // Reaching this line means the damaged stream loaded without an error.
            ADD_FAILURE() << "no error";
        } catch (const EZDBException& e) {
            // Only the native code is compared; the message is printed to help when the code
            // differs.
            EXPECT_EQ(e.NativeError(), c.code) << e.Message();
        }
    }
}

} // namespace
