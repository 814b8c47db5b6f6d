/*
 * Saves TZDBVariant values to a memory stream and loads them back, checking the byte layout and
 * the errors raised by damaged input. A non-null value is written as a type byte, a null flag
 * byte, a four-byte size and then the data bytes. A null value stops after the flag. RoundTrip and
 * LoadError drive that path through TZDBMemoryStream, and Describe compares the values by their
 * raw bytes. The CzechLocale fixture builds every text value under the cs_CZ user locale.
 */
#include "ValueTestSupport.h"

#include "engine/base/ZDBMemoryStream.h"

using namespace testvalues;

namespace {

class ValueStream : public CzechLocale {};

// Returns the reloaded copy and, when asked, the number of bytes written. The target starts as a
// non-null Integer, so each check shows that loading replaces both the type and the data.
TZDBVariant RoundTrip(const TZDBVariant& v, int64_t* written = nullptr) {
    TZDBMemoryStream stream;
    v.SaveToStream(stream);
    if (written) *written = stream.GetSize();
    stream.SetPosition(0);
    TZDBVariant back(bftInteger);
    back.LoadFromStream(stream);
    // Fails if loading reads fewer or more bytes than saving wrote.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    return back;
}

TEST_F(ValueStream, RoundTripOfEveryType) {
    const TZDBVariant values[] = {
        Txt(bftChar, "ab"),
        Txt(bftWideChar, "ž"),
        Txt(bftString, "Příliš"),
        Txt(bftWideString, "Ωmega"),
        Int(bftShortint, -5),
        Int(bftSmallint, -300),
        Int(bftInteger, -70000),
        Int(bftLargeint, -1ll << 40),
        Int(bftByte, 250),
        Int(bftWord, 65000),
        Int(bftCardinal, 4000000000u),
        Flt(bftSingle, 0.5),
        Flt(bftFloat, 1.0 / 3),
        Flt(bftExtended, 1.0L / 3),
        DateV(738945),
        TimeV(86399999),
        Stamp(kNullDayNumber, 5),
        Raw(bftBlob, "\x00\xff", 2),
        Txt(bftMemo, "memo"),
        Txt(bftWideMemo, "wide"),
        Logic(true),
        Flt(bftCurrency, 12.5),
        Raw(bftBytes, "\x01\x02\x00", 3),
        Raw(bftVarBytes, "\x07", 1),
    };
    for (const TZDBVariant& v : values) {
        SCOPED_TRACE(BaseFieldTypeName(v.DataType()));
        int64_t written = 0;
        TZDBVariant back = RoundTrip(v, &written);
        // Two bytes for the type and the null flag, four for the size, then the data. A Smallint
        // of size 2 writes 8 bytes.
        EXPECT_EQ(written, 2 + 4 + v.Size());
        EXPECT_EQ(back.DataType(), v.DataType());
        EXPECT_EQ(back.Size(), v.Size());
        EXPECT_EQ(Describe(back), Describe(v));
        // The loaded value owns its bytes, so it stays valid after the stream is destroyed at the
        // end of RoundTrip.
        EXPECT_FALSE(back.DataIsReference());
    }
}

// Loading the null over a non-null Integer yields a null that carries the saved type.
TEST_F(ValueStream, NullWritesTypeAndFlagOnly) {
    TZDBMemoryStream stream;
    TZDBVariant(bftDate).SaveToStream(stream);
    ASSERT_EQ(stream.GetSize(), 2);
    EXPECT_EQ(stream.Memory()[0], bftDate);
    EXPECT_EQ(stream.Memory()[1], 255);
    stream.SetPosition(0);
    TZDBVariant back = Int(bftInteger, 1);
    back.LoadFromStream(stream);
    EXPECT_TRUE(back.IsNull());
    EXPECT_EQ(back.DataType(), bftDate);
}

TEST_F(ValueStream, ExactBytes) {
    TZDBMemoryStream stream;
    Int(bftSmallint, -2).SaveToStream(stream);
    // The type byte, a zero null flag, the size 2 as four little-endian bytes, then -2 as
    // little-endian two's complement.
    const uint8_t expected[] = {6, 0, 2, 0, 0, 0, 0xFE, 0xFF};
    ASSERT_EQ(stream.GetSize(), sizeof expected);
    EXPECT_EQ(std::memcmp(stream.Memory(), expected, sizeof expected), 0);
}

// Starts from a default variant. The check requires any load that raises to leave it null.
std::string LoadError(std::vector<uint8_t> bytes) {
    TZDBMemoryStream stream;
    if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetPosition(0);
    TZDBVariant v;
    std::string error = ErrorOf([&] { v.LoadFromStream(stream); });
    EXPECT_TRUE(error.empty() || v.IsNull()) << "a failed read leaves no data";
    return error;
}

// The native code is printed with %5d, which five-digit codes fill exactly.
std::string ReadError(int position, int size, int block, int read, int code) {
    return Format("Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, "
                  "Bytes Read = %d - Native error: %5d",
                  {position, size, block, read, code});
}

// Each Position is where reading stopped. For "short size", the type and flag are read, then 4
// size bytes are asked for at position 2 and only 2 arrive, ending at 4. A size that disagrees
// with its type, a negative size, an odd wide length and data for no type are all refused at
// position 6, right after the size and before any data. An oversized block is reported with its
// full size and zero bytes read. A well-formed record gives an empty error.
TEST_F(ValueStream, DamagedStreams) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string expected;
    } cases[] = {
        {"empty", {}, ReadError(0, 0, 1, 0, 10183)},
        {"no null flag", {7}, ReadError(1, 1, 1, 0, 10184)},
        {"short size", {7, 0, 4, 0}, ReadError(4, 4, 4, 2, 10185)},
        {"short data", {7, 0, 4, 0, 0, 0, 1, 2}, ReadError(6, 8, 4, 0, 10186)},
        {"unknown type", {99, 0, 4, 0, 0, 0, 1, 2, 3, 4}, ReadError(1, 10, 1, 0, 10183)},
        {"typed size wrong",
         {7, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
         ReadError(6, 14, 4, 0, 10185)},
        {"negative size", {24, 0, 0xFF, 0xFF, 0xFF, 0xFF}, ReadError(6, 6, 4, 0, 10185)},
        {"huge size", {24, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1}, ReadError(6, 7, 2147483647, 0, 10186)},
        {"text without terminator", {3, 0, 2, 0, 0, 0, 'a', 'b'}, ReadError(8, 8, 2, 0, 10186)},
        {"odd wide text", {4, 0, 3, 0, 0, 0, 'a', 0, 0}, ReadError(6, 9, 4, 0, 10185)},
        {"data of no type", {0, 0, 1, 0, 0, 0, 1}, ReadError(6, 7, 4, 0, 10185)},
        {"sound", {9, 0, 1, 0, 0, 0, 7}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(c.bytes), c.expected);
    }
}

} // namespace
