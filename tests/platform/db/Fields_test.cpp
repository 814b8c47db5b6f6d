// Field objects: the class for each type, record forms, typed access and conversions, NULL,
// range and conversion errors, BLOBs, persistent and calculated fields and their binding.
#include "DataSetFixture.h"
#include "platform/db/BlobField.h"
#include "platform/db/BytesFields.h"
#include "platform/db/DateTimeFields.h"
#include "platform/db/NumericFields.h"
#include "platform/db/StringFields.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <cstring>

namespace {

// One field of every type these tests cover. Sizes are given only for the text, byte and GUID
// kinds.
std::vector<TMemoryFieldDef> AllKinds() {
    return {{"s", ftString, 5}, {"fc", ftFixedChar, 3}, {"w", ftWideString, 4},
            {"si", ftSmallint}, {"i", ftInteger},       {"wd", ftWord},
            {"ai", ftAutoInc},  {"li", ftLargeint},     {"f", ftFloat},
            {"c", ftCurrency},  {"b", ftBoolean},       {"d", ftDate},
            {"t", ftTime},      {"dt", ftDateTime},     {"ts", ftTimeStamp},
            {"by", ftBytes, 4}, {"vb", ftVarBytes, 4},  {"g", ftGuid, 38},
            {"m", ftMemo},      {"bl", ftBlob},         {"gr", ftGraphic}};
}

class FieldsTest : public ::testing::Test {
protected:
    TMemoryDataSet ds{AllKinds()};
    void SetUp() override {
        ds.SetName("Items");
        ds.Open();
        // Each test starts on a freshly appended record of the open dataset, so fields can be
        // written straight away.
        ds.Append();
    }
    TField& F(const char* name) { return *ds.FieldByName(name); }
};

TDateTime Date(int y, int m, int d) {
    TDateTime v;
    // A failed encode marks the calling test as failed but still returns v, so the test goes on.
    EXPECT_TRUE(TryEncodeDate(y, m, d, v));
    return v;
}

TDateTime Time(int h, int n, int s, int ms) {
    TDateTime v;
    EXPECT_TRUE(TryEncodeTime(h, n, s, ms, v));
    return v;
}

// A stream over a string, as a file or a memory stream would be.
class TStringStream : public TStream {
public:
    int32_t Read(void* buffer, int32_t count) override {
        // The clamp floors at 0, so a position past the end copies nothing. Otherwise at most
        // count bytes are copied from the position.
        const int64_t n = std::clamp<int64_t>(Size() - position_, 0, count);
        std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void* buffer, int32_t count) override {
        if (count < 1) return 0;
        // Writing past the end grows the string first. A gap left by seeking beyond the end is
        // filled with zero bytes by resize.
        if (position_ + count > Size()) data_.resize(static_cast<size_t>(position_ + count));
        std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
        position_ += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t base = origin == TSeekOrigin::Beginning ? 0
                             : origin == TSeekOrigin::Current ? position_
                                                              : Size();
        // A negative target is refused with -1 and the position stays put. Targets beyond the end
        // are allowed.
        if (base + offset < 0) return -1;
        return position_ = base + offset;
    }
    void SetSize(int64_t size) override { data_.resize(static_cast<size_t>(size)); }
    const std::string& Data() const { return data_; }

private:
    int64_t Size() const { return static_cast<int64_t>(data_.size()); }

    std::string data_;
    int64_t position_ = 0;
};

// A destination that takes only a few bytes.
class TShortStream : public TStream {
public:
    int32_t Read(void*, int32_t) override { return 0; }
    // Accepts at most three bytes per call, so a writer that checks the returned count sees a
    // short write.
    int32_t Write(const void*, int32_t count) override { return count > 3 ? 3 : count; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    void SetSize(int64_t) override {}
};

} // namespace

TEST_F(FieldsTest, EachTypeGetsItsClassAndRecordSize) {
    struct Case {
        const char* name;
        TFieldType type;
        int dataSize;
    };
    // Fixed text takes its size plus one byte: 5 gives 6, 3 gives 4, and the GUID's 38 gives 39.
    // The wide string takes 4 × 2 + 2 = 10, and the varbytes field two more than its 4. The BLOB
    // kinds have 0, and the loop checks IsBlob against exactly that.
    const Case cases[] = {
        {"s", ftString, 6},    {"fc", ftFixedChar, 4}, {"w", ftWideString, 10},
        {"si", ftSmallint, 2}, {"i", ftInteger, 4},    {"wd", ftWord, 2},
        {"ai", ftAutoInc, 4},  {"li", ftLargeint, 8},  {"f", ftFloat, 8},
        {"c", ftCurrency, 8},  {"b", ftBoolean, 2},    {"d", ftDate, 4},
        {"t", ftTime, 4},      {"dt", ftDateTime, 8},  {"ts", ftTimeStamp, 16},
        {"by", ftBytes, 4},    {"vb", ftVarBytes, 6},  {"g", ftGuid, 39},
        {"m", ftMemo, 0},      {"bl", ftBlob, 0},      {"gr", ftGraphic, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F(c.name).DataType(), c.type) << c.name;
        EXPECT_EQ(F(c.name).DataSize(), c.dataSize) << c.name;
        EXPECT_EQ(F(c.name).IsBlob(), c.dataSize == 0) << c.name;
    }
    EXPECT_NE(dynamic_cast<TSmallintField*>(&F("si")), nullptr);
    EXPECT_NE(dynamic_cast<TAutoIncField*>(&F("ai")), nullptr);
    EXPECT_NE(dynamic_cast<TMemoField*>(&F("m")), nullptr);
    EXPECT_NE(dynamic_cast<TGraphicField*>(&F("gr")), nullptr);
    EXPECT_EQ(F("g").Size(), 38);
    // FieldNo counts from 1 in definition order and Index from 0; dt is the fourteenth definition.
    EXPECT_EQ(F("dt").FieldNo(), 14);
    EXPECT_EQ(F("dt").Index(), 13);
}

TEST_F(FieldsTest, TextRoundTrips) {
    struct Case {
        const char* field;
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"s", "abc", "abc"},
        {"s", "abcdefgh", "abcde"}, // cut at the declared size
        {"s", "Žluť", "Žluť"},      // one byte each in the code page
        {"fc", "xy", "xy"},
        {"w", "日本語", "日本語"},
        {"si", "-32768", "-32768"},
        {"i", "2147483647", "2147483647"},
        {"wd", "65535", "65535"},
        {"li", "-9223372036854775808", "-9223372036854775808"},
        {"b", "t", "True"},
        {"b", "FA", "False"},
        {"by", std::string("a\0b", 3), std::string("a\0b\0", 4)}, // padded to its size
        {"vb", std::string("\0\xff", 2), std::string("\0\xff", 2)},
        {"vb", "abcdef", "abcd"},
        {"m", "Příliš žluťoučký kůň", "Příliš žluťoučký kůň"},
        {"bl", std::string("\0\x01\xff\0", 4), std::string("\0\x01\xff\0", 4)},
    };
    for (const Case& c : cases) {
        F(c.field).SetAsString(c.in);
        EXPECT_EQ(F(c.field).AsString(), c.out) << c.field;
    }
    // Each text form reads back as the same value.
    F("f").SetAsFloat(-1234.5);
    F("dt").SetAsDateTime(Date(2024, 2, 29) + Time(13, 45, 30, 0));
    for (const char* name : {"f", "dt"}) {
        TVariant before = F(name).AsVariant();
        F(name).SetAsString(F(name).AsString());
        EXPECT_EQ(F(name).AsVariant(), before) << name;
    }
}

TEST_F(FieldsTest, TextsAreStoredInTheDatabaseCodePage) {
    F("s").SetAsString("Žluť");
    char raw[6] = {};
    ASSERT_TRUE(F("s").GetData(raw));
    // The record holds the four letters one byte each in the code page, followed by a zero, which
    // fits the six-byte buffer of a size-5 string.
    EXPECT_EQ(std::string(raw), "\x8Elu\x9D");
    F("m").SetAsString("Žluť");
    // The memo's stored bytes, kept last in blobs_, use the same single-byte form.
    EXPECT_EQ(ds.blobs_.back(), "\x8Elu\x9D");
    // A character the code page cannot represent is refused with ECodePageError.
    EXPECT_THROW(F("s").SetAsString("日"), ECodePageError);
    EXPECT_EQ(F("s").AsString(), "Žluť"); // unchanged by the refused write
}

TEST_F(FieldsTest, NullReadsAsEmptyAndClearAndEmptyTextMakeNull) {
    // Every field of the new record starts NULL, which reads as empty text and a null variant.
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField& f = *ds.Fields(i);
        EXPECT_TRUE(f.IsNull()) << f.FieldName();
        EXPECT_EQ(f.AsString(), "") << f.FieldName();
        EXPECT_TRUE(f.AsVariant().IsNull()) << f.FieldName();
    }
    // Typed reads of NULL give zero or false instead of throwing.
    EXPECT_EQ(F("i").AsInteger(), 0);
    EXPECT_EQ(F("f").AsFloat(), 0);
    EXPECT_FALSE(F("b").AsBoolean());
    EXPECT_EQ(F("dt").AsDateTime(), 0);

    F("s").SetAsString("");
    EXPECT_FALSE(F("s").IsNull()); // the empty text is a value
    const std::pair<const char*, const char*> values[] = {
        {"i", "1"}, {"li", "1"}, {"f", "1"}, {"b", "True"}, {"t", "12:00"}};
    // For these non-text kinds, setting empty text makes the field NULL again.
    for (auto [name, text] : values) {
        F(name).SetAsString(text);
        EXPECT_FALSE(F(name).IsNull()) << name;
        F(name).SetAsString("");
        EXPECT_TRUE(F(name).IsNull()) << name;
    }
    F("bl").SetAsString("data");
    // Clear makes both a BLOB field and a scalar field NULL, and so does assigning a null variant.
    F("bl").Clear();
    EXPECT_TRUE(F("bl").IsNull());
    F("i").SetAsInteger(5);
    F("i").Clear();
    EXPECT_TRUE(F("i").IsNull());
    F("i").SetAsVariant(TVariant(int32_t{5}));
    F("i").SetAsVariant(TVariant::Null());
    EXPECT_TRUE(F("i").IsNull());
}

TEST_F(FieldsTest, ValuesOutOfRangeOrNotConvertibleAreRefused) {
    // These values are needed by the read-side cases below: li exceeds the integer range and f
    // exceeds int64.
    F("i").SetAsInteger(7);
    F("li").SetAsLargeInt(int64_t{1} << 40);
    F("f").SetAsFloat(1e300);
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // Range messages give the value, the field and the range its type allows: -32768..32767 for
    // smallint, 0..65535 for word. Reading a float as an integer checks the int64 range, printed
    // as doubles.
    const std::vector<Case> cases = {
        {"smallint", [&] { F("si").SetAsInteger(40000); },
         "40000 is not a valid value for field 'si'. The allowed range is -32768 to 32767"},
        {"word", [&] { F("wd").SetAsInteger(-1); },
         "-1 is not a valid value for field 'wd'. The allowed range is 0 to 65535"},
        {"integer from int64", [&] { F("i").SetAsLargeInt(int64_t{1} << 40); },
         "1099511627776 is not a valid value for field 'i'. The allowed range is -2147483648 to "
         "2147483647"},
        {"integer from float", [&] { F("i").SetAsFloat(3e9); },
         "3000000000 is not a valid value for field 'i'. The allowed range is -2147483648 to "
         "2147483647"},
        {"largeint as integer", [&] { F("li").AsInteger(); },
         "1099511627776 is not a valid value for field 'li'. The allowed range is -2147483648 "
         "to 2147483647"},
        {"float as integer", [&] { F("f").AsInteger(); },
         "1e+300 is not a valid value for field 'f'. The allowed range is -9.22337203685478e+18 "
         "to 9.22337203685478e+18"},
        {"integer text", [&] { F("i").SetAsString("12x"); },
         "'12x' is not a valid integer value for field 'i'"},
        {"float text", [&] { F("f").SetAsString("abc"); },
         "'abc' is not a valid floating point value for field 'f'"},
        {"boolean text", [&] { F("b").SetAsString("maybe"); },
         "'maybe' is not a valid boolean value for field 'b'"},
        {"date text", [&] { F("d").SetAsString("xyz"); }, "'xyz' is not a valid date"},
        {"string as integer",
         [&] {
             // Storing "12a" in a string field succeeds. Only reading it as an integer fails, and
             // that message names no field.
             F("s").SetAsString("12a");
             F("s").AsInteger();
         },
         "'12a' is not a valid integer value"},
        {"no such conversion", [&] { F("b").AsDateTime(); },
         "Cannot access field 'b' as type DateTime"},
        {"no such conversion", [&] { F("d").SetAsBoolean(true); },
         "Cannot access field 'd' as type Boolean"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf<EDatabaseError>(c.call), c.message) << c.what;
    EXPECT_EQ(F("i").AsInteger(), 7); // refused writes changed nothing

    auto& i = static_cast<TIntegerField&>(F("i"));
    // SetMinValue and SetMaxValue narrow the allowed range, and the message reports the new
    // bounds. 10 itself is accepted, so the bounds are inclusive.
    i.SetMinValue(1);
    i.SetMaxValue(10);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { i.SetAsInteger(11); }),
              "11 is not a valid value for field 'i'. The allowed range is 1 to 10");
    i.SetAsInteger(10);
    EXPECT_EQ(i.AsInteger(), 10);
}

TEST_F(FieldsTest, FloatsBecomeIntegersRoundedHalfToEven) {
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. 2.4999 is below
    // the half and goes down. Both storing a float in an integer field and reading a float field
    // as an integer round this way.
    const std::pair<double, int> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}};
    for (auto [in, out] : cases) {
        F("i").SetAsFloat(in);
        EXPECT_EQ(F("i").AsInteger(), out) << in;
        F("f").SetAsFloat(in);
        EXPECT_EQ(F("f").AsInteger(), out) << in;
    }
    F("c").SetAsCurrency(12.34);
    EXPECT_DOUBLE_EQ(F("c").AsCurrency(), 12.34);
}

TEST_F(FieldsTest, DateAndTimeRecordForms) {
    // A date field stores a day count: TDateTime 0 (1899-12-30) is day 693594. The 18:00 part is
    // dropped, so it reads back as 0.
    F("d").SetAsDateTime(Date(1899, 12, 30) + Time(18, 0, 0, 0));
    int32_t day = 0;
    ASSERT_TRUE(F("d").GetData(&day));
    EXPECT_EQ(day, 693594);
    EXPECT_EQ(F("d").AsDateTime(), 0); // a date keeps no time

    // A time field stores milliseconds since midnight: 0.5 day is 12 h, or 43200000 ms. The date
    // part is dropped.
    F("t").SetAsDateTime(Date(2020, 1, 1) + 0.5);
    int32_t ms = 0;
    ASSERT_TRUE(F("t").GetData(&ms));
    EXPECT_EQ(ms, 43200000);
    EXPECT_EQ(F("t").AsDateTime(), 0.5);

    // A date-time is stored as the day number × 86400000 plus the milliseconds. 1.25 is day 693595
    // plus 0.25 day, which is 6 h or 21600000 ms.
    F("dt").SetAsDateTime(1.25);
    double stamp = 0;
    ASSERT_TRUE(F("dt").GetData(&stamp));
    EXPECT_EQ(stamp, 693595.0 * 86400000 + 21600000);
    EXPECT_EQ(F("dt").AsDateTime(), 1.25);
    F("dt").SetAsDateTime(-1.25); // before 1899-12-30 the time still runs forward
    EXPECT_EQ(F("dt").AsDateTime(), -1.25);

    // The timestamp keeps separate parts. Fractions holds the 250 ms as given.
    auto& ts = static_cast<TSQLTimeStampField&>(F("ts"));
    ts.SetAsDateTime(Date(2024, 2, 29) + Time(13, 45, 30, 250));
    TSQLTimeStamp rec = ts.AsSQLTimeStamp();
    EXPECT_EQ(rec.Year, 2024);
    EXPECT_EQ(rec.Month, 2);
    EXPECT_EQ(rec.Day, 29);
    EXPECT_EQ(rec.Hour, 13);
    EXPECT_EQ(rec.Minute, 45);
    EXPECT_EQ(rec.Second, 30);
    EXPECT_EQ(rec.Fractions, 250u);
    EXPECT_DOUBLE_EQ(ts.AsDateTime(), Date(2024, 2, 29) + Time(13, 45, 30, 250));
    // 2023 has no 29 February. Storing the parts is accepted; only converting them to TDateTime
    // throws.
    ts.SetAsSQLTimeStamp({2023, 2, 29, 0, 0, 0, 0});
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ts.AsDateTime(); }),
              "Invalid argument to date encode");
}

TEST_F(FieldsTest, VariantsCarryTheFieldsKind) {
    F("si").SetAsInteger(1);
    F("i").SetAsInteger(1);
    F("wd").SetAsInteger(1);
    F("li").SetAsInteger(1);
    F("f").SetAsFloat(1);
    F("c").SetAsFloat(1);
    F("b").SetAsBoolean(true);
    F("d").SetAsDateTime(1);
    F("s").SetAsString("x");
    F("w").SetAsString("x");
    F("bl").SetAsString("x");
    // Each field type yields its own variant kind. A BLOB reads as varString and a wide string as
    // varOleStr.
    const std::pair<const char*, TVarType> kinds[] = {
        {"si", varSmallint}, {"i", varInteger},  {"wd", varWord},   {"li", varInt64},
        {"f", varDouble},    {"c", varCurrency}, {"b", varBoolean}, {"d", varDate},
        {"s", varString},    {"w", varOleStr},   {"bl", varString},
    };
    for (auto [name, type] : kinds)
        EXPECT_EQ(F(name).AsVariant().VarType(), type) << name;

    // Variants are converted on assignment. "15" is parsed, 2.5 rounds half to even to 2, true
    // becomes "T" in a string field, and int64 -42 becomes text that reads back as an integer.
    F("i").SetAsVariant(TVariant("15"));
    EXPECT_EQ(F("i").AsInteger(), 15);
    F("i").SetAsVariant(TVariant(2.5));
    EXPECT_EQ(F("i").AsInteger(), 2);
    F("s").SetAsVariant(TVariant(true));
    EXPECT_EQ(F("s").AsString(), "T");
    F("s").SetAsVariant(TVariant(int64_t{-42}));
    EXPECT_EQ(F("s").AsInteger(), -42);
    F("w").SetAsVariant(TVariant(std::u16string(u"ž")));
    EXPECT_EQ(F("w").AsString(), "ž");
    F("dt").SetAsVariant(TVariant::FromDateTime(3.75));
    EXPECT_EQ(F("dt").AsDateTime(), 3.75);
}

TEST_F(FieldsTest, BlobsAreWrittenWholeAndReadWhole) {
    auto& bl = static_cast<TBlobField&>(F("bl"));
    // 200000 bytes of the pattern k × 7 mod 256, zero bytes included, so nothing may stop at a
    // zero.
    std::string picture(200000, '\0');
    for (size_t k = 0; k < picture.size(); ++k)
        picture[k] = static_cast<char>(k * 7);
    bl.SetAsString(picture);
    // Modified stays set from the write until the record is posted.
    EXPECT_TRUE(bl.Modified());
    EXPECT_FALSE(bl.IsNull());
    EXPECT_EQ(bl.BlobSize(), 200000);
    F("i").SetAsInteger(1);
    ds.Post();
    EXPECT_FALSE(bl.Modified()); // posted
    EXPECT_EQ(bl.AsString(), picture);

    TStringStream out;
    // SaveToStream writes the whole value, all 200000 bytes.
    bl.SaveToStream(out);
    EXPECT_EQ(out.Data(), picture);

    ds.Edit();
    TStringStream in;
    in.Write("GIF89a", 6);
    bl.LoadFromStream(in); // from the source's beginning, whatever its position
    EXPECT_EQ(bl.AsString(), "GIF89a");
    TShortStream shortStream;
    // A destination that takes only three bytes at a time makes SaveToStream throw instead of
    // leaving a partial copy.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { bl.SaveToStream(shortStream); }),
              "Cannot write the whole value of field 'bl'");
    // Cancel brings back the posted 200000-byte value and clears Modified.
    ds.Cancel();
    EXPECT_EQ(bl.BlobSize(), 200000);
    EXPECT_FALSE(bl.Modified());

    ds.Append(); // a new record's BLOB reads as nothing
    EXPECT_TRUE(bl.IsNull());
    EXPECT_EQ(bl.AsString(), "");
    TStringStream empty;
    // Saving a NULL BLOB writes nothing.
    bl.SaveToStream(empty);
    EXPECT_EQ(empty.GetSize(), 0);
}

TEST_F(FieldsTest, OldValuesReadTheRecordBeforeEdit) {
    F("s").SetAsString("před");
    F("bl").SetAsString("old picture");
    ds.Post();
    ds.Edit();
    F("s").SetAsString("po");
    F("bl").SetAsString("new picture");
    // During the edit, OldValue reads the posted record for both scalar and BLOB fields, while the
    // fields read the edited values. i was never set, so its old value is Null.
    EXPECT_EQ(F("s").OldValue(), TVariant("před"));
    EXPECT_EQ(F("bl").OldValue(), TVariant("old picture"));
    EXPECT_EQ(F("s").AsString(), "po");
    EXPECT_EQ(F("bl").AsString(), "new picture");
    EXPECT_EQ(F("i").OldValue(), TVariant::Null());
}

// --- persistent and calculated fields
// -------------------------------------------------------------

TEST_F(NumberedDataSetTest, PersistentFieldsReplaceTheDefaultOnesAndCalculatedFieldsFollow) {
    AddNumberedRows(ds, 2);
    // Both fields are owned by ds and attached before Open: n binds to its definition, and twice
    // is calculated.
    auto* n = new TIntegerField(&ds);
    n->SetFieldName("n");
    n->SetDataSet(&ds);
    auto* twice = new TIntegerField(&ds);
    twice->SetFieldName("twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(&ds);
    int calculations = 0;
    // OnCalcFields runs in dsCalcFields and fills the calculated field from n of the same record.
    ds.OnCalcFields = [&](TDataSet& d) {
        ++calculations;
        EXPECT_EQ(d.State(), dsCalcFields);
        d.FieldByName("twice")->SetAsInteger(d.FieldByName("n")->AsInteger() * 2);
    };
    ds.Open();
    // With persistent fields present, only they exist, so no field is made for name.
    EXPECT_FALSE(ds.DefaultFields());
    EXPECT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(ds.FindField("name"), nullptr);
    // n is bound to definition 1, while a calculated field has no definition and reports -1.
    EXPECT_EQ(n->FieldNo(), 1);
    EXPECT_EQ(twice->FieldNo(), -1);
    EXPECT_EQ(twice->AsInteger(), 2);
    ds.Next();
    EXPECT_EQ(twice->AsInteger(), 4);
    ds.Edit();
    n->SetAsInteger(10);
    EXPECT_EQ(twice->AsInteger(), 20); // recalculated on the change
    // A calculated field has no old value, even while editing.
    EXPECT_EQ(twice->OldValue(), TVariant::Null());
    ds.Cancel();
    // More than three calculations ran across the open, the move, the change and the cancel.
    EXPECT_GT(calculations, 3);
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 2); // persistent fields stay
}

TEST_F(NumberedDataSetTest, PersistentFieldsMustMatchTheirDefinitions) {
    AddNumberedRows(ds, 1);
    {
        TStringField n(nullptr);
        n.SetFieldName("n");
        n.SetSize(10);
        n.SetDataSet(&ds);
        // The message gives the field's own type as expected and the definition's type as actual.
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.Open(); }),
                  "Query: Type mismatch for field 'n', expecting: String actual: Integer");
    }
    {
        TStringField name(nullptr);
        name.SetFieldName("name");
        name.SetSize(5);
        name.SetDataSet(&ds);
        // The string field's size 5 is compared with the definition's 10.
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.Open(); }),
                  "Query: Size mismatch for field 'name', expecting: 5 actual: 10");
    }
    EXPECT_EQ(ds.FieldCount(), 0); // freed fields left the list
    TAutoIncField n(nullptr);      // shares the integer record form
    n.SetFieldName("n");
    n.SetDataSet(&ds);
    TIntegerField other(nullptr);
    other.SetFieldName("N");
    // Names compare without regard to case, so "N" clashes with the attached "n" already at
    // SetDataSet.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { other.SetDataSet(&ds); }),
              "Query: Duplicate field name 'N'");
    // After the failed opens, the matching field lets Open succeed.
    ds.Open();
    EXPECT_EQ(n.AsInteger(), 1);
    ds.Close();
}

TEST(PersistentFields, OutliveTheirDataset) {
    TComponent form;
    // The field is owned by form, not by the dataset. When ds is destroyed at the end of the
    // block, the field is detached, and reading it then throws.
    auto* field = new TIntegerField(&form);
    field->SetFieldName("n");
    {
        TMemoryDataSet ds(NumberedSchema());
        field->SetDataSet(&ds);
        EXPECT_EQ(field->Index(), 0);
    }
    EXPECT_EQ(field->DataSet(), nullptr);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { field->AsInteger(); }), "Field 'n' has no dataset");
}

TEST(FieldDefinitions, UpdateOfAClosedDatasetReadsThemWithoutOpening) {
    TMemoryDataSet ds(NumberedSchema(true));
    ds.SetName("Items");
    // Update reads the definitions through an information-only open, counted in infoOpens, and
    // leaves the dataset inactive.
    ds.FieldDefs().Update();
    EXPECT_EQ(ds.infoOpens, 1);
    EXPECT_EQ(ds.State(), dsInactive);
    ASSERT_EQ(ds.FieldDefs().Count(), 2);
    EXPECT_EQ(ds.FieldDefs().Items(1).Name(), "name");
    EXPECT_EQ(ds.FieldDefs().Items(1).FieldNo(), 2);
    EXPECT_TRUE(ds.FieldDefs().Items(1).Required());
    // Find matches names without regard to case.
    EXPECT_EQ(ds.FieldDefs().Find("NAME").Size(), 10);
    ds.FieldDefs().Update(); // up to date: not read again
    EXPECT_EQ(ds.infoOpens, 1);
    // A dePropertyChange event marks the definitions stale, so the next Update reads them again.
    ds.DataEvent(dePropertyChange);
    ds.FieldDefs().Update();
    EXPECT_EQ(ds.infoOpens, 2);

    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.FieldDefs().Find("cena"); }),
              "Items: Field 'cena' not found");
    // Add refuses a name that differs from an existing one only in case.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.FieldDefs().Add("N", ftInteger); }),
              "Items: Duplicate field name 'N'");
    // CreateField throws for ftADT, which has no field class here.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.FieldDefs().Add("x", ftADT).CreateField(&ds); }),
              "Items: Field 'x' is of an unknown type");
    // None of the failed calls left a field behind.
    EXPECT_EQ(ds.FieldCount(), 0);
}
