/*
 * Checks TDateFormater from pattern to text and back: how a pattern is cut into element and
 * literal tokens, the result type and width it implies, formatting a TDateTime, parsing text into
 * one, the errors parsing raises, and round trips across locales. At builds the expected TDateTime
 * values, Describe prints the token list, and ErrorOf returns a parse error's message. The fixture
 * sets the en_US locale before each test and clears it after, so day and month names stay fixed
 * unless a test picks another locale.
 */
#include "sql/DateFormater.h"

#include "engine/base/ZDBException.h"
#include "engine/values/BaseFieldType.h"
#include "platform/text/UserLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Time is in milliseconds: 15:30:07 gives (15 * 60 + 30) * 60 + 7 = 55807 seconds, 55807000 ms. A
// year of 0 skips the date and leaves DateDelta as the day, for a time-only value; an invalid date
// fails the test through EXPECT_TRUE.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    TTimeStamp stamp{DateDelta, ((hour * 60 + minute) * 60 + second) * 1000};
    if (year != 0) {
        EXPECT_TRUE(TryEncodeDayNumber(year, month, day, stamp.Date));
    }
    return TimeStampToDateTime(stamp);
}

std::string Describe(const TDateFormater& formater) {
    std::string out;
    for (const TDateFormatToken& token : formater.Tokens())
        out += std::to_string(token.DateFormatType) + ":" + token.Text + "|";
    return out;
}

std::string ErrorOf(const std::string& pattern, const std::string& text) {
    try {
        // A parse that succeeds falls through to "no error".
        TDateFormater(pattern).ParseText(text);
    } catch (const EZDBException& e) {
        return e.Message();
    }
    return "no error";
}

// Month and day names come from the user's locale; each test names the one it expects.
class DateFormaterTest : public ::testing::Test {
protected:
    void SetUp() override { SetUserLocale("en_US"); }
    void TearDown() override { SetUserLocale(""); }
};

} // namespace

TEST_F(DateFormaterTest, CompilesElementsAndLiteralPieces) {
    struct Case {
        const char* pattern;
        const char* tokens;
    };
    // Element names match longest first, so DDDD is DDD then D and MONTHS is MONTH then S; lower
    // case is accepted and kept in the token text. Quoted text loses its quotes, an unclosed quote
    // runs to the end, an empty quote pair gives no token, and unquoted characters that start no
    // element join into one literal such as T-.
    const Case cases[] = {
        {"YYYY-MM-DD", "0:YYYY|26:-|6:MM|26:-|10:DD|"},
        {"'Year: 'YYYY", "26:Year: |0:YYYY|"},
        {"\"at \"HH24:NN", "26:at |16:HH24|26::|21:NN|"},
        {"MONTHS", "4:MONTH|24:S|"},
        {"yyyy/mm/dd hh24:nn:ss",
         "0:yyyy|26:/|6:mm|26:/|10:dd|26: |16:hh24|26::|21:nn|26::|23:ss|"},
        {"YY YEAR Q MON M RM", "1:YY|26: |2:YEAR|26: |3:Q|26: |5:MON|26: |7:M|26: |8:RM|"},
        {"DDD DAY DY DW D", "9:DDD|26: |11:DAY|26: |12:DY|26: |13:DW|26: |14:D|"},
        {"HH12 HH H12 H24 H N S AMPM",
         "15:HH12|26: |17:HH|26: |18:H12|26: |19:H24|26: |20:H|26: |22:N|26: |24:S|26: |25:AMPM|"},
        {"DDDD", "9:DDD|14:D|"},
        {"T-'x'\"y\"Z", "26:T-|26:x|26:y|26:Z|"},
        {"'unclosed", "26:unclosed|"},
        {"''YYYY", "0:YYYY|"},
        {"", ""},
        {"\xc4\x8d", "26:\xc4\x8d|"}, // a non-ASCII character is literal text
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(TDateFormater(c.pattern)), c.tokens) << c.pattern;
}

TEST_F(DateFormaterTest, ResultTypeAndWidth) {
    struct Case {
        const char* pattern;
        uint8_t type;
        int32_t width;
    };
    // Only date elements give bftDate, only time elements bftTime, and both or neither give
    // bftDateTime. Widths add up per token: MON DDD is 3 + 1 + 3 = 7, and DY DW D M is 3 + 1 + 1 +
    // 1 + 2 + 1 + 2 = 11.
    const Case cases[] = {
        {"YYYY-MM-DD", bftDate, 10},
        {"HH24:NN", bftTime, 5},
        {"YYYY-MM-DD HH24:NN:SS", bftDateTime, 19},
        {"'literal only'", bftDateTime, 12},
        {"", bftDateTime, 0},
        {"MONTH", bftDate, 9},
        {"DAY", bftDate, 12},
        {"MON DDD", bftDate, 7},
        {"RM Q YEAR", bftDate, 11},
        {"AMPM", bftTime, 2},
        {"DY DW D M", bftDate, 11},
        {"'\xc4\x8d'", bftDateTime, 1}, // a literal counts characters, not bytes
    };
    for (const Case& c : cases) {
        TDateFormater formater(c.pattern);
        EXPECT_EQ(formater.GetResultType(), c.type) << c.pattern;
        EXPECT_EQ(formater.GetWidth(), c.width) << c.pattern;
    }
}

TEST_F(DateFormaterTest, FormatsEachElement) {
    // Thursday, 29 February 2024, 15:30:07 (day 60 of the year).
    TDateTime value = At(2024, 2, 29, 15, 30, 7);
    struct Case {
        const char* pattern;
        const char* text;
    };
    // Here DDD is the short day name, DY the day of the year, DW the weekday number, D the day
    // without a leading zero and RM the month in Roman numerals.
    const Case cases[] = {
        {"YYYY|YEAR|YY|Q", "2024|2024|24|1"},
        {"MONTH|MON|MM|M|RM", "February|Feb|02|2|II"},
        {"DDD|DD|DAY|DY|DW|D", "Thu|29|Thursday|60|4|29"},
        {"HH12|HH|HH24|H12|H|H24", "03|03|15|3|3|15"},
        {"NN|N|SS|S|AMPM", "30|30|07|7|PM"},
        {"'Year: 'YYYY", "Year: 2024"},
        {"YYYY-MM-DD", "2024-02-29"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDateFormater(c.pattern).FormatValue(value), c.text) << c.pattern;

    TDateFormater clock("HH12 HH24 H N S AMPM DW");
    // Midnight and noon both give 00 for HH12 and 0 for H; DW counts Monday as 1 and Sunday as 7.
    EXPECT_EQ(clock.FormatValue(At(2024, 3, 3, 0, 5, 9)), "00 00 0 5 9 AM 7");  // a Sunday
    EXPECT_EQ(clock.FormatValue(At(2024, 3, 4, 12, 0, 0)), "00 12 0 0 0 PM 1"); // a Monday
    EXPECT_EQ(clock.FormatValue(At(2024, 3, 4, 11, 59, 59)), "11 11 11 59 59 AM 1");
    EXPECT_EQ(TDateFormater("DY Q RM").FormatValue(At(2023, 12, 31)), "365 4 XII");
    // Years are padded to four digits, and YY keeps the last two with a leading zero.
    EXPECT_EQ(TDateFormater("YYYY-MM-DD").FormatValue(At(1, 1, 1)), "0001-01-01");
    EXPECT_EQ(TDateFormater("YY").FormatValue(At(2005, 1, 1)), "05");
}

TEST_F(DateFormaterTest, NamesFollowTheUserLocale) {
    SetUserLocale("cs_CZ");
    TDateTime value = At(2024, 7, 3); // a Wednesday
    EXPECT_EQ(TDateFormater("DAY D. MONTH YYYY").FormatValue(value), "středa 3. červenec 2024");
    EXPECT_EQ(TDateFormater("DDD MON").FormatValue(value), "st čvc");
    // Month names parse regardless of case, and a name is not confused with a longer one that
    // begins with it: the full July name gives July, the shorter June name gives June.
    EXPECT_EQ(TDateFormater("D. MONTH YYYY").ParseText("3. ČERVENEC 2024"), value);
    EXPECT_EQ(TDateFormater("D. MONTH YYYY").ParseText("3. červen 2024"), At(2024, 6, 3));
}

TEST_F(DateFormaterTest, ParsesTextIntoDateTimes) {
    struct Case {
        const char* pattern;
        const char* text;
        TDateTime value;
    };
    // Two-digit years 00 to 29 land in the 2000s and 30 to 99 in the 1900s. Q with D counts days
    // from the quarter's first month, so quarter 3, day 9 gives 9 July. Day-of-year and weekday
    // numbers parse without changing the date, and Roman months parse in either case.
    const Case cases[] = {
        {"YYYY-MM-DD", "2024-02-29", At(2024, 2, 29)},
        {"HH24:NN", "13:45", At(0, 0, 0, 13, 45)},
        {"YY-MM-DD", "29-01-15", At(2029, 1, 15)},
        {"YY-MM-DD", "30-01-15", At(1930, 1, 15)},
        {"YY-MM-DD", "00-01-15", At(2000, 1, 15)},
        {"YY-MM-DD", "99-01-15", At(1999, 1, 15)},
        {"'Year: 'YYYY MM DD", "Year: 2024 05 06", At(2024, 5, 6)},
        {"D.M.YYYY", "5.6.2024", At(2024, 6, 5)},
        {"D.M.YYYY", "15.11.2024", At(2024, 11, 15)},
        {"YYYY Q D", "2024 3 9", At(2024, 7, 9)},
        {"HH12:NN AMPM", "03:30 PM", At(0, 0, 0, 15, 30)},
        {"HH12:NN AMPM", "03:30 am", At(0, 0, 0, 3, 30)},
        {"HH:N:S", "7:5:9", At(0, 0, 0, 7, 5, 9)},
        {"H24 NN SS", "23 59 59", At(0, 0, 0, 23, 59, 59)},
        {"YYYY-MM-DD HH24:NN:SS", "0001-01-01 00:00:00", At(1, 1, 1)},
        {"YYYY-MM-DD HH24:NN:SS", "9999-12-31 23:59:59", At(9999, 12, 31, 23, 59, 59)},
        {"YYYY-MM-DD HH24", "1899-12-29 06", At(1899, 12, 29, 6)},
        // A missing or zero date part leaves a time only.
        {"YYYY-MM HH24", "2024-05 10", At(0, 0, 0, 10)},
        {"YYYY-MM-DD", "2024-00-10", 0.0},
        {"DD.MM.", "10.05.", 0.0},
        // Text where the elements name nothing is stepped over by the element's length.
        {"MONTH YYYY-MM-DD", "xxxxx 2024-01-05", At(2024, 1, 5)},
        {"DAY YYYY", "abc 2024", 0.0},
        {"DDD,YYYY-MM-DD", "Fri,2024-03-01", At(2024, 3, 1)},
        {"DAY, YYYY-MM-DD", "Wednesday, 2024-03-06", At(2024, 3, 6)},
        {"RM/DD/YYYY", "ix/05/2024", At(2024, 9, 5)},
        {"RM/DD/YYYY", "VIII/05/2024", At(2024, 8, 5)},
        {"MON D YYYY", "sep 5 2024", At(2024, 9, 5)},
        {"DY/DW YYYY-MM-DD", "123/4 2024-01-02", At(2024, 1, 2)},
        {"H AMPM", "3 PM", At(0, 0, 0, 15)},
        // Text after the last element is ignored.
        {"YYYY", "2024-06-01", 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDateFormater(c.pattern).ParseText(c.text), c.value)
            << c.pattern << " / " << c.text;
}

TEST_F(DateFormaterTest, ParseErrorsNameWhatWasWrong) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* message;
    };
    // Each message ends with the native error code. MM takes two characters, so over 2024-1-01 it
    // reads 1- and fails; a leading sign is refused, and values out of range fail in the date or
    // time encoding.
    const Case cases[] = {
        {"HH12 AMPM", "03 XM", "AM/PM word expected, but 'XM' found - Native error: 30129"},
        {"AMPM", "P", "AM/PM word expected, but 'P' found - Native error: 30129"},
        {"YYYY-MM-DD", "20x4-01-01", "'20x4' is not a valid integer value - Native error: 30131"},
        {"YYYY-MM-DD", "2024-1-01", "'1-' is not a valid integer value - Native error: 30131"},
        {"YYYY-MM-DD", "2024-01", "'' is not a valid integer value - Native error: 30131"},
        {"YYYY", "", "'' is not a valid integer value - Native error: 30131"},
        {"D", "x", "'x' is not a valid integer value - Native error: 30131"},
        {"YYYY", "+024", "'+024' is not a valid integer value - Native error: 30131"},
        {"YYYY-MM-DD", "2023-02-29", "Invalid argument to date encode - Native error: 30131"},
        {"YYYY-MM-DD", "2024-13-01", "Invalid argument to date encode - Native error: 30131"},
        {"YYYY Q DD", "2024 0 01", "Invalid argument to date encode - Native error: 30131"},
        {"HH24:NN", "24:00", "Invalid argument to time encode - Native error: 30131"},
        {"HH24:NN AMPM", "13:00 PM", "Invalid argument to time encode - Native error: 30131"},
        {"NN:SS", "60:00", "Invalid argument to time encode - Native error: 30131"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.pattern, c.text), c.message) << c.pattern;
}

// Every pattern, in three locales, must parse back each value it formats; the values run from year
// 1 to 9999 and include leap days and times just before midnight and noon.
TEST_F(DateFormaterTest, FormattedValuesParseBack) {
    const std::vector<TDateTime> values = {
        At(1, 1, 1),
        At(1, 1, 1, 12, 34, 56),
        At(9999, 12, 31, 23, 59, 59),
        At(1899, 12, 30),
        At(1899, 12, 29, 6),
        At(1900, 2, 28, 23, 0, 1),
        At(2000, 2, 29, 0, 0, 59),
        At(2024, 2, 29, 15, 30, 7),
        At(2024, 12, 31, 12, 0, 0),
        At(1600, 3, 1, 11, 59, 0),
    };
    const char* patterns[] = {
        "YYYY-MM-DD HH24:NN:SS",
        "DD.MM.YYYY HH:NN:SS AMPM",
        "D.M.YEAR H24:N:S",
        "HH12:NN:SS AMPM 'on' YYYY/MM/DD",
        "'Year: 'YYYY MM DD\"T\"HH24NNSS",
        "DAY, D MONTH YYYY H:N:S AMPM",
        "DDD DD MON YYYY HH24:NN:SS",
        "RM/D/YYYY DY DW SS NN HH24",
        "YYYYMMDDHH24NNSS",
    };
    for (const char* locale : {"en_US", "cs_CZ", "de_DE"}) {
        SetUserLocale(locale);
        for (const char* pattern : patterns) {
            TDateFormater formater(pattern);
            for (TDateTime value : values) {
                std::string text = formater.FormatValue(value);
                EXPECT_EQ(formater.ParseText(text), value)
                    << locale << " " << pattern << " " << text;
            }
        }
    }
}

// YY keeps the century only inside the window the parser maps to, 1930 to 2029; 2030 prints as 30
// and comes back as 1930.
TEST_F(DateFormaterTest, TwoDigitYearsRoundTripInsideTheirCentury) {
    TDateFormater formater("DD/MM/YY");
    for (int year : {1930, 1969, 1999, 2000, 2029})
        EXPECT_EQ(formater.ParseText(formater.FormatValue(At(year, 6, 15))), At(year, 6, 15))
            << year;
    // Outside 1930..2029 the century is lost.
    EXPECT_EQ(formater.ParseText(formater.FormatValue(At(2030, 6, 15))), At(1930, 6, 15));
}

// Values that no calendar date matches still format to text without throwing, and NaN formats the
// same as -DateDelta.
TEST_F(DateFormaterTest, ValuesOutsideTheCalendarStillFormat) {
    TDateFormater formater("YYYY-MM-DD HH24:NN");
    EXPECT_EQ(formater.FormatValue(NAN), formater.FormatValue(-DateDelta));
    EXPECT_FALSE(formater.FormatValue(1e300).empty());
    EXPECT_FALSE(formater.FormatValue(-1e300).empty());
}
