/*
 * Checks the text layer under a Czech user locale set before each test and cleared after it:
 * conversions between UTF-8, wide strings and the single-byte code page, locale names taken from
 * POSIX environment strings, collation, case mapping, and the formatting and parsing of dates,
 * times and numbers. Calls that take no TFormatSettings follow the current user locale, so a
 * SetUserLocale inside a test changes what later calls in that test give. The calendar test
 * outside the fixture checks day numbers over the whole int32 range.
 */
#include "platform/text/CaseMap.h"
#include "platform/text/CodePage.h"
#include "platform/text/Collation.h"
#include "platform/text/DateTime.h"
#include "platform/text/DateTimeText.h"
#include "platform/text/NumberText.h"
#include "platform/text/UserLocale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <tuple>

namespace {

class Text : public testing::Test {
protected:
    void SetUp() override { SetUserLocale("cs_CZ"); }
    // The empty name resets the locale so that one chosen inside a test is not left for the next.
    void TearDown() override { SetUserLocale(""); }
};

TEST_F(Text, CodePageBoundary) {
    EXPECT_EQ(Utf8ToAnsi("Příliš žluťoučký kůň"),
              "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2");
    EXPECT_EQ(AnsiToUtf8("\x8A\x8E\xE8"), "ŠŽč");
    // A character with no byte in the code page throws ECodePageError instead of being replaced;
    // so do a cut-off UTF-8 sequence, a lone high surrogate and a low surrogate with nothing
    // before it.
    EXPECT_THROW(Utf8ToAnsi("Ω"), ECodePageError);
    EXPECT_THROW(Utf8ToAnsi("😀"), ECodePageError);
    EXPECT_THROW(Utf8ToWide("\xC3"), ECodePageError);
    EXPECT_THROW(WideToUtf8(u"\xD800"), ECodePageError);
    EXPECT_THROW(WideToUtf8(u"abc\xDC00"), ECodePageError);
    // ASCII alone, and ASCII next to the first code points of two and three bytes and a pair.
    EXPECT_EQ(WideToUtf8(u"i_item_42 \x7F"), "i_item_42 \x7F");
    // U+0080 is the first code point of two UTF-8 bytes and U+0800 the first of three; U+1F600 is
    // a surrogate pair in UTF-16 and becomes four bytes.
    EXPECT_EQ(WideToUtf8(u"a\x80z\x800\U0001F600"), "a\xC2\x80z\xE0\xA0\x80\xF0\x9F\x98\x80");
    // Every byte survives a round trip, the unassigned ones included.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all);
    // An unassigned byte maps to the code point of the same value, while 0x80 maps to the euro
    // sign.
    EXPECT_EQ(AnsiCharToWide(0x81), u'\x81');
    EXPECT_EQ(AnsiCharToWide(0x80), u'€');
}

TEST_F(Text, LocaleFromEnvironmentNames) {
    // C, POSIX, the empty name and C.UTF-8 give cs_CZ here; from a full name the encoding and the
    // modifier are dropped.
    EXPECT_EQ(LocaleIdFromPosix("C"), "cs_CZ");
    EXPECT_EQ(LocaleIdFromPosix("POSIX"), "cs_CZ");
    EXPECT_EQ(LocaleIdFromPosix(""), "cs_CZ");
    EXPECT_EQ(LocaleIdFromPosix("C.UTF-8"), "cs_CZ");
    EXPECT_EQ(LocaleIdFromPosix("de_DE.UTF-8@euro"), "de_DE");
    SetUserLocale("en_US.UTF-8");
    EXPECT_EQ(UserLocaleName(), "en_US");
}

// Czech order: ch is one letter after h and before i, č follows c and ř follows r. When case
// counts, lower case sorts first, and a trailing space makes the longer text greater. With case
// ignored, accents still count, so é stays after e. The UTF-8 and the code-page comparisons must
// agree on every case.
TEST_F(Text, CzechCollation) {
    struct Case {
        const char* a;
        const char* b;
        bool ignoreCase;
        int expected;
    } cases[] = {
        {"h", "ch", false, -1},     {"ch", "i", false, -1}, {"c", "č", false, -1},
        {"r", "ř", false, -1},      {"a", "A", false, -1},  {"a", "A", true, 0},
        {"abc", "abc ", false, -1}, {"Z", "ž", true, -1},   {"é", "e", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(CompareUtf8Text(c.a, c.b, c.ignoreCase), c.expected);
        EXPECT_EQ(CompareAnsiText(Utf8ToAnsi(c.a), Utf8ToAnsi(c.b), c.ignoreCase), c.expected);
    }
    SetUserLocale("en_US");
    // Under en_US, ch is just c followed by h, so it sorts before h.
    EXPECT_EQ(CompareUtf8Text("h", "ch", false), 1) << "English has no ch letter";
}

TEST_F(Text, CaseMapping) {
    EXPECT_EQ(AnsiUpperCase("příliš žluťoučký"), "PŘÍLIŠ ŽLUŤOUČKÝ");
    EXPECT_EQ(AnsiLowerCase("ČÍSLO"), "číslo");
    EXPECT_TRUE(AnsiSameText("Jméno", "JMÉNO"));
    EXPECT_FALSE(AnsiSameText("jmeno", "JMÉNO"));
    // ASCII names compare without conversion, as the locale's mapping would compare them.
    struct Case {
        const char* locale;
        const char* a;
        const char* b;
        bool same;
    } names[] = {
        {"cs_CZ", "cislo", "CISLO", true},  {"cs_CZ", "Id", "iD", true},
        {"cs_CZ", "cislo", "cisla", false}, {"cs_CZ", "a_1", "A_1", true},
        {"cs_CZ", "a[", "A{", false},       {"cs_CZ", "cislo", "cislo ", false},
        {"tr_TR", "id", "ID", false},       {"tr_TR", "kod", "KOD", true},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.a + " " + c.b);
        SetUserLocale(c.locale);
        EXPECT_EQ(AnsiSameText(c.a, c.b), c.same);
        EXPECT_EQ(AnsiSameText(c.a, c.b),
                  WideUpperCase(Utf8ToWide(c.a)) == WideUpperCase(Utf8ToWide(c.b)));
    }
    // Full case mapping turns ß into two letters, which is why "straße" matches "STRASSE" below.
    EXPECT_EQ(WideUpperCase(u"ß"), u"SS");
}

TEST_F(Text, SameTextOfNames) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"kvitems", "KVITEMS", true},
        {"Cislo_1", "cISLO_1", true},
        {"cislo", "cisla", false},
        {"id", "idx", false},
        {"a[", "A{", false},
        {"straße", "STRASSE", true},
        {"", "", true},
        {"x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiSameText(c.a, c.b), c.same) << c.a << " " << c.b;
    SetUserLocale("tr_TR");
    // In Turkish, i upper-cases to İ, so "id" matches "İD" and not "ID".
    EXPECT_FALSE(AnsiSameText("id", "ID")) << "Turkish upper-cases i to a dotted capital";
    EXPECT_TRUE(AnsiSameText("id", "İD"));
}

TEST_F(Text, CzechFormats) {
    const TFormatSettings& s = FormatSettings();
    EXPECT_EQ(s.DateSeparator, ".");
    EXPECT_EQ(s.DecimalSeparator, ",");
    EXPECT_EQ(s.CurrencyString, "Kč");
    TDateTime leap;
    ASSERT_TRUE(TryEncodeDate(2024, 2, 29, leap));
    // DateToStr drops leading zeros, while "dd" and "mm" in a format keep them and '/' prints as
    // the locale's separator: "29.02.24". A TDateTime is a day count whose fraction is the time of
    // day, so + 0.5 is noon and 7.0 / 24 is seven o'clock.
    EXPECT_EQ(DateToStr(leap), "29.2.2024");
    EXPECT_EQ(DateTimeToStr(leap + 0.5), "29.2.2024 12:00:00");
    EXPECT_EQ(TimeToStr(7.0 / 24), "7:00:00");
    EXPECT_EQ(FormatDateTime("dd/mm/yy hh:nn:ss.zzz", leap + 0.5), "29.02.24 12:00:00.000");
    TDateTime v;
    EXPECT_TRUE(TryStrToDate("29.2.2024", v));
    EXPECT_EQ(v, leap);
    // Spaces around the parts are accepted; trailing text, 31 April and 24:00 are refused.
    EXPECT_TRUE(TryStrToDate(" 29. 2. 2024", v));
    EXPECT_FALSE(TryStrToDate("29.2.2024x", v));
    EXPECT_FALSE(TryStrToDate("31.4.2024", v));
    EXPECT_TRUE(TryStrToTime("23:59:59", v));
    EXPECT_FALSE(TryStrToTime("24:00", v));
    EXPECT_TRUE(TryStrToDateTime("29.2.2024 6:00", v));
    EXPECT_EQ(v, leap + 0.25);
}

TEST_F(Text, OtherLocaleFormats) {
    // ForLocale builds settings for another locale; they apply only where passed, as in the calls
    // below.
    TFormatSettings us = TFormatSettings::ForLocale("en_US");
    EXPECT_EQ(us.DecimalSeparator, ".");
    EXPECT_EQ(us.DateSeparator, "/");
    TDateTime leap;
    ASSERT_TRUE(TryEncodeDate(2024, 2, 29, leap));
    EXPECT_EQ(DateToStr(leap, us), "2/29/2024");
    TDateTime v;
    EXPECT_TRUE(TryStrToDate("2/29/2024", v, us));
    EXPECT_EQ(v, leap);
    EXPECT_EQ(FloatToStr(1.5, us), "1.5");
}

TEST_F(Text, Numbers) {
    struct Case {
        long double value;
        const char* text;
    } cases[] = {{0, "0"},
                 {1.5, "1,5"},
                 {-2, "-2"},
                 {1e14, "100000000000000"},
                 {1e15, "1E15"},
                 {1e16, "1E16"},
                 {0.00001, "0,00001"},
                 {1.5e-7, "1,5E-7"},
                 {1.0 / 3, "0,333333333333333"},
                 {123456.789, "123456,789"}};
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.text);
    EXPECT_EQ(FloatToStr(NAN), "NAN");
    EXPECT_EQ(FloatToStr(-INFINITY), "-INF");
    // Currency rounds to four decimals, and -0.00001 rounds to a plain "0" without a sign.
    EXPECT_EQ(CurrToStr(12.34567), "12,3457");
    EXPECT_EQ(CurrToStr(-0.00001), "0");
    long double f;
    // The decimal separator is passed explicitly here; spaces around the number are accepted, and
    // an exponent with no digits or one past the range of long double is refused.
    EXPECT_TRUE(TryTextToFloat(" -1.25e2 ", ".", f));
    EXPECT_EQ(f, -125);
    EXPECT_FALSE(TryTextToFloat("1e", ".", f));
    EXPECT_FALSE(TryTextToFloat(".", ".", f));
    EXPECT_FALSE(TryTextToFloat("1e99999", ".", f));
    double c;
    EXPECT_TRUE(TryStrToCurr("12,5", c));
    EXPECT_EQ(c, 12.5);
    int64_t i;
    // INT64_MIN parses, one above INT64_MAX does not, and trailing spaces or an empty text are
    // refused.
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", i));
    EXPECT_EQ(i, INT64_MIN);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", i));
    EXPECT_FALSE(TryStrToInt64("12 ", i));
    EXPECT_FALSE(TryStrToInt64("", i));
}

} // namespace

TEST(Calendar, CivilDaysOfTheWholeDayNumberRange) {
    struct TDay {
        int32_t Number;
        int Year, Month, Day;
    } known[] = {{1, 1, 1, 1},          {DateDelta, 1899, 12, 30}, {DateDelta + 25569, 1970, 1, 1},
                 {730179, 2000, 2, 29}, {3652059, 9999, 12, 31},   {0, 0, 12, 31},
                 {-146096, -399, 1, 1}};
    for (const TDay& d : known) {
        int year = 0, month = 0, day = 0;
        DecodeDayNumber(d.Number, year, month, day);
        EXPECT_EQ(std::tie(year, month, day), std::tie(d.Year, d.Month, d.Day)) << d.Number;
    }
    // Every day of years 1..9999 comes back as its number; beyond, to the ends of int32, a
    // valid date of the 400-year cycle.
    int32_t previous = 0;
    // n is 64-bit so the step past INT32_MAX ends the loop instead of overflowing. It steps by
    // 9973 up to -2000000, by 1 until 4000000, then by 9973 again. Day numbers 1 to 3652059, years
    // 1..9999 by the table above, lie inside the dense part, so each one must encode back as
    // previous + 1, starting from 1.
    for (int64_t n = INT32_MIN; n <= INT32_MAX; n += n > -2000000 && n < 4000000 ? 1 : 9973) {
        int year = 0, month = 0, day = 0;
        DecodeDayNumber(static_cast<int32_t>(n), year, month, day);
        ASSERT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month)) << n;
        int32_t back = 0;
        if (year >= 1 && year <= 9999) {
            ASSERT_TRUE(TryEncodeDayNumber(year, month, day, back)) << n;
            ASSERT_EQ(back, n);
            ASSERT_EQ(back, previous + 1);
            previous = back;
        }
    }
    // 2000 is divisible by 400 and is leap, 1900 is divisible by 100 and is not; 100000100 is
    // divisible by 100 but not by 400.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(-4));
    EXPECT_FALSE(IsLeapYear(100000100));
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2024, 13), 0);
    int32_t ignored = 0;
    EXPECT_FALSE(TryEncodeDayNumber(2023, 2, 29, ignored));
    EXPECT_FALSE(TryEncodeDayNumber(10000, 1, 1, ignored));
}
