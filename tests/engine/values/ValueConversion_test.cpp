/*
 * Converts TZDBVariant values between every pair of kinds the table defines and checks the
 * result's type and description, or the exact error text. The Czech locale fixture applies unless
 * a test switches it. A failed conversion must leave both the value and its type unchanged.
 * Further tests check the byte sizes and terminators of converted text, that a NULL changes only
 * its type, and that number and date text follow a switched locale.
 */
#include "ValueTestSupport.h"

using namespace testvalues;

namespace {

const int32_t kLeapDay = 738945; // 2024-02-29

struct ConversionCase {
    const char* name;
    TZDBVariant source;
    // Type code handed to ConvertTo.
    uint8_t target;
    std::string expected; // Describe() of the result, or the exact error message
};

// Builds the exact message a failed conversion throws from the two upper-case type names and the
// native error code.
std::string Cast(const char* from, const char* to, int code) {
    return std::string("Cannot cast from '") + from + "' to '" + to +
           "' - Native error: " + std::to_string(code);
}

class ValueConversion : public CzechLocale {};

// Worked times from the rows: 13:05:09 is 13 × 3600000 + 5 × 60000 + 9 × 1000 = 47109000 ms, and
// 7:05 is 25500000. A float of 90000000.9 ms drops its fraction and wraps past 86400000 to
// 3600000. A float converts to a date as a raw day number, so 693594.75 gives D693594. Floats
// print with the locale comma and up to 15 significant digits, and switch to exponent form between
// 0.00001 and 0.000001. Currency is rounded to four decimals, so 12.34567 gives 12,3457.
TEST_F(ValueConversion, EveryDefinedPair) {
    // Text to number uses a dot for float kinds in any locale but the locale's comma for currency.
    // So 1,5 fails as a float, 12,50 passes as currency and 12.50 fails. Plain text dates are
    // tried in the fixed year-month-day form with any separator and in the Czech day.month.year
    // form; wide text is tried only in the locale form. true and 1 read as true, but yes reads as
    // false. Midnight and a null day give NULL text, and a date-time at midnight prints only its
    // date.
    const ConversionCase cases[] = {
        // text -> text, code page <-> UTF-16
        {"string to widestring", Txt(bftString, "Příliš"), bftWideString, "'Příliš'"},
        {"widestring to string", Txt(bftWideString, "žluťoučký"), bftString, "'žluťoučký'"},
        {"wide outside code page", Txt(bftWideString, "Ω"), bftString,
         Cast("WIDESTRING", "STRING", 30051)},
        {"memo to string", Txt(bftMemo, "abc"), bftString, "'abc'"},
        {"widememo to memo", Txt(bftWideMemo, "kůň"), bftMemo, "'kůň'"},
        {"string to char", Txt(bftString, "x"), bftChar, "'x'"},
        // text -> numbers
        {"text to integer", Txt(bftString, "123"), bftInteger, "123"},
        {"leading blanks and sign", Txt(bftString, "  -42"), bftSmallint, "-42"},
        {"text to largeint", Txt(bftString, "9223372036854775807"), bftLargeint,
         "9223372036854775807"},
        {"text to cardinal", Txt(bftString, "4000000000"), bftCardinal, "4000000000"},
        {"text too big for shortint", Txt(bftString, "300"), bftShortint,
         Cast("STRING", "SHORTINT", 30051)},
        {"not a number", Txt(bftString, "abc"), bftInteger, Cast("STRING", "INTEGER", 30051)},
        {"wide text to byte", Txt(bftWideString, "200"), bftByte, "200"},
        {"exponent in any locale", Txt(bftString, "1e3"), bftFloat, "1000"},
        {"dot is the separator", Txt(bftString, "1.5"), bftSingle, "1.5"},
        {"comma is not", Txt(bftString, "1,5"), bftFloat, Cast("STRING", "FLOAT", 30051)},
        {"text to extended", Txt(bftString, "-0.25"), bftExtended, "-0.25"},
        {"currency in locale format", Txt(bftString, "12,50"), bftCurrency, "12.5"},
        {"currency with dot", Txt(bftString, "12.50"), bftCurrency,
         Cast("STRING", "CURRENCY", 30051)},
        // text -> dates
        {"fixed date", Txt(bftString, "2024-02-29"), bftDate, "D738945"},
        {"fixed date any separator", Txt(bftString, "2024/02/29"), bftDate, "D738945"},
        {"fixed date and time to date", Txt(bftString, "2024-02-29 13:05:09"), bftDate, "D738945"},
        {"locale short date", Txt(bftString, "29.02.2024"), bftDate, "D738945"},
        {"locale short date unpadded", Txt(bftString, "29.2.2024"), bftDate, "D738945"},
        {"no such day", Txt(bftString, "2024-02-30"), bftDate, Cast("STRING", "DATE", 30051)},
        {"month first is not Czech", Txt(bftString, "02/29/2024"), bftDate,
         Cast("STRING", "DATE", 30051)},
        {"wide text: locale only", Txt(bftWideString, "2024-02-29"), bftDate,
         Cast("WIDESTRING", "DATE", 30051)},
        {"wide text in locale form", Txt(bftWideString, "29.2.2024"), bftDate, "D738945"},
        {"fixed time", Txt(bftString, "13:05:09"), bftTime, "T47109000"},
        {"locale time", Txt(bftString, "7:05"), bftTime, "T25500000"},
        {"bad time", Txt(bftString, "25:00:00"), bftTime, Cast("STRING", "TIME", 30051)},
        {"fixed date-time", Txt(bftString, "2024-02-29 13:05:09"), bftDateTime, "D738945T47109000"},
        {"fixed date to date-time", Txt(bftString, "2024-02-29"), bftDateTime, "D738945T0"},
        {"locale date-time", Txt(bftString, "29.2.2024 13:05"), bftDateTime, "D738945T47100000"},
        // text -> other kinds
        {"text to blob keeps terminator", Txt(bftString, "ab"), bftBlob, "x616200"},
        {"text TRUE", Txt(bftString, "true"), bftLogical, "true"},
        {"text 1", Txt(bftString, "1"), bftLogical, "true"},
        {"text yes", Txt(bftString, "yes"), bftLogical, "false"},
        {"text to bytes", Txt(bftString, "ab"), bftBytes, Cast("STRING", "BYTES", 30052)},
        // integers
        {"integer to text", Int(bftInteger, -42), bftString, "'-42'"},
        {"integer to wide text", Int(bftCardinal, 4000000000u), bftWideString, "'4000000000'"},
        {"integer narrows", Int(bftInteger, 100), bftShortint, "100"},
        {"integer too big", Int(bftInteger, 300), bftShortint, Cast("INTEGER", "SHORTINT", 30051)},
        {"negative to unsigned", Int(bftInteger, -1), bftWord, Cast("INTEGER", "WORD", 30051)},
        {"largeint to cardinal", Int(bftLargeint, 4294967295), bftCardinal, "4294967295"},
        {"integer to float", Int(bftInteger, 42), bftFloat, "42"},
        {"integer to currency", Int(bftSmallint, -7), bftCurrency, "-7"},
        {"integer as day number", Int(bftInteger, 693594), bftDate, "D693594"},
        {"integer as milliseconds", Int(bftInteger, 1000), bftTime, "T1000"},
        {"integer to date-time", Int(bftInteger, 693594), bftDateTime, "D693594T0"},
        {"largeint beyond a day number", Int(bftLargeint, 1ll << 40), bftDate,
         Cast("LARGEINT", "DATE", 30051)},
        {"integer to logical", Int(bftByte, 2), bftLogical, "true"},
        {"zero to logical", Int(bftInteger, 0), bftLogical, "false"},
        {"integer to blob", Int(bftInteger, 1), bftBlob, Cast("INTEGER", "BLOB", 30052)},
        // floats and currency
        {"float to text, locale separator", Flt(bftFloat, 1.5), bftString, "'1,5'"},
        {"float general format", Flt(bftFloat, 1e20), bftString, "'1E20'"},
        {"small float", Flt(bftFloat, 0.00001), bftString, "'0,00001'"},
        {"smaller float", Flt(bftFloat, 0.000001), bftString, "'1E-6'"},
        {"15 digits", Flt(bftFloat, 1.0 / 3), bftString, "'0,333333333333333'"},
        {"currency to text", Flt(bftCurrency, 12.34567), bftString, "'12,3457'"},
        {"whole currency", Flt(bftCurrency, 12), bftString, "'12'"},
        {"truncated toward zero", Flt(bftFloat, 2.7), bftInteger, "2"},
        {"negative truncated", Flt(bftFloat, -2.7), bftInteger, "-2"},
        {"float too big", Flt(bftFloat, 1e10), bftInteger, Cast("FLOAT", "INTEGER", 30051)},
        {"NaN to integer", Flt(bftFloat, NAN), bftInteger, Cast("FLOAT", "INTEGER", 30051)},
        {"double to single", Flt(bftFloat, 0.5), bftSingle, "0.5"},
        {"double beyond single", Flt(bftFloat, 1e300), bftSingle, Cast("FLOAT", "SINGLE", 30051)},
        {"single to extended", Flt(bftSingle, 0.25), bftExtended, "0.25"},
        {"float to date", Flt(bftFloat, 693594.75), bftDate, "D693594"},
        {"float to time wraps a day", Flt(bftFloat, 90000000.9), bftTime, "T3600000"},
        {"float to date-time", Flt(bftFloat, 693594.5), bftDateTime, "D693594T43200000"},
        {"float to logical", Flt(bftFloat, 0.0), bftLogical, "false"},
        {"currency to integer", Flt(bftCurrency, -3.99), bftSmallint, "-3"},
        {"currency to date", Flt(bftCurrency, 5), bftDate, Cast("CURRENCY", "DATE", 30052)},
        {"currency to logical", Flt(bftCurrency, 0.01), bftLogical, "true"},
        // dates and times
        {"date to text", DateV(kLeapDay), bftString, "'29.2.2024'"},
        {"null day to text", DateV(kNullDayNumber), bftString, "NULL"},
        {"date to number", DateV(kLeapDay), bftInteger, "738945"},
        {"date to float", DateV(693594), bftFloat, "693594"},
        {"date to time", DateV(kLeapDay), bftTime, "T738945"},
        {"date to date-time", DateV(kLeapDay), bftDateTime, "D738945T0"},
        {"date to logical", DateV(kLeapDay), bftLogical, "true"},
        {"null day to logical", DateV(kNullDayNumber), bftLogical, "false"},
        {"date to blob", DateV(kLeapDay), bftBlob, Cast("DATE", "BLOB", 30052)},
        {"time to text", TimeV(47109000), bftString, "'13:05:09'"},
        {"last millisecond", TimeV(86399999), bftString, "'23:59:59'"},
        {"midnight to text", TimeV(0), bftString, "NULL"},
        {"time to number", TimeV(47109000), bftInteger, "47109000"},
        {"time to date", TimeV(5), bftDate, "D5"},
        {"time to date-time", TimeV(5), bftDateTime, "D-2147483648T5"},
        {"midnight to logical", TimeV(0), bftLogical, "false"},
        {"date-time to text", Stamp(kLeapDay, 43200000), bftString, "'29.2.2024 12:00:00'"},
        {"date-time at midnight", Stamp(kLeapDay, 0), bftString, "'29.2.2024'"},
        {"no date, no time", Stamp(kNullDayNumber, 0), bftString, "NULL"},
        {"no date, a time", Stamp(kNullDayNumber, 3600000), bftString, "'1:00:00'"},
        {"date-time to integer", Stamp(kLeapDay, 43200000), bftInteger, "738945"},
        {"date-time to date", Stamp(kLeapDay, 43200000), bftDate, "D738945"},
        {"date-time to float", Stamp(kLeapDay, 43200000), bftFloat, "738945.5"},
        {"no date to float", Stamp(kNullDayNumber, 43200000), bftFloat, "0.5"},
        {"date-time to time", Stamp(kLeapDay, 43200000), bftTime, "T43200000"},
        {"date-time to logical", Stamp(kNullDayNumber, 1), bftLogical, "true"},
        // logical
        {"true to text", Logic(true), bftString, "'True'"},
        {"false to text", Logic(false), bftWideString, "'False'"},
        {"true to integer", Logic(true), bftInteger, "1"},
        {"false to float", Logic(false), bftFloat, "0"},
        {"logical to date", Logic(true), bftDate, Cast("LOGICAL", "DATE", 30052)},
        {"logical to currency", Logic(true), bftCurrency, Cast("LOGICAL", "CURRENCY", 30052)},
        // raw kinds
        {"blob to text", Txt(bftString, "ab").ConvertedTo(bftBlob), bftString,
         Cast("BLOB", "STRING", 30052)},
        {"bytes to integer", Raw(bftBytes, "\x01\x02", 2), bftInteger,
         Cast("BYTES", "INTEGER", 30052)},
        {"varbytes to bytes", Raw(bftVarBytes, "\x01", 1), bftBytes,
         Cast("VARBYTES", "BYTES", 30052)},
    };
    // Each row converts a copy, so the table's source stays available for the type check after a
    // failure.
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TZDBVariant v = c.source;
        // Captured before converting, so a failure can be checked against the untouched value.
        std::string before = Describe(v);
        std::string error = ErrorOf([&] { v.ConvertTo(c.target); });
        if (!error.empty()) {
            EXPECT_EQ(error, c.expected);
            EXPECT_EQ(Describe(v), before) << "a failed conversion keeps the old value";
            EXPECT_EQ(v.DataType(), c.source.DataType());
        } else {
            EXPECT_EQ(v.DataType(), c.target);
            EXPECT_EQ(Describe(v), c.expected);
        }
    }
}

TEST_F(ValueConversion, TextSizesAndTerminators) {
    TZDBVariant s = Txt(bftMemo, "abc");
    // A memo's size is its bytes alone; converting to a plain string adds a zero terminator, 3 + 1
    // = 4.
    EXPECT_EQ(s.Size(), 3);
    s.ConvertTo(bftString);
    EXPECT_EQ(s.Size(), 4);
    EXPECT_EQ(s.Data()[3], 0);
    TZDBVariant w = Txt(bftString, "kůň");
    w.ConvertTo(bftWideString);
    // Three UTF-16 code units of two bytes each plus a two-byte terminator give 8, while
    // StringLength counts only the three characters.
    EXPECT_EQ(w.Size(), 8);
    EXPECT_EQ(w.StringLength(), 3);
    // Data() + 2 is the second code unit, read little-endian.
    EXPECT_EQ(zdb::LoadLE<char16_t>(w.Data() + 2), u'ů');
}

TEST_F(ValueConversion, NullChangesOnlyTheType) {
    TZDBVariant v(bftInteger);
    v.ConvertTo(bftString);
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.DataType(), bftString);
}

TEST_F(ValueConversion, FloatTextFollowsTheLocale) {
    // Under en_US the float text uses a dot and month-first dates parse. The fixed year-month-day
    // form and exponent text still parse as they do under the Czech locale.
    SetUserLocale("en_US");
    TZDBVariant v = Flt(bftFloat, 1.5);
    EXPECT_EQ(v.AsString(), "1.5");
    TZDBVariant t = Txt(bftString, "1e3");
    EXPECT_EQ(t.AsDouble(), 1000.0);
    EXPECT_EQ(Describe(Txt(bftString, "2/29/2024").ConvertedTo(bftDate)), "D738945");
    EXPECT_EQ(Describe(Txt(bftString, "2024-02-29").ConvertedTo(bftDate)), "D738945");
}

} // namespace
