/*
 * Checks the calendar helpers and the date and time accessors of TZDBVariant under the Czech
 * locale fixture. Day numbers count 1.1.0001 as day 1. The floating accessors count 1899-12-30 as
 * zero, so the two scales differ by 693594, and 45351 maps to day 738945. The last test checks
 * that date setters convert into whatever type the value already holds, and that a failed text
 * parse leaves the value as it was.
 */
#include "ValueTestSupport.h"

#include "platform/text/DateTime.h"

using namespace testvalues;

namespace {

class ValueDates : public CzechLocale {};

TEST_F(ValueDates, DayNumbers) {
    struct Case {
        int y, m, d;
        int32_t day;
    } cases[] = {{1, 1, 1, 1},
                 {1899, 12, 30, 693594},
                 {1900, 1, 1, 693596},
                 {2024, 2, 29, 738945},
                 {9999, 12, 31, 3652059}};
    for (const Case& c : cases) {
        EXPECT_EQ(Day(c.y, c.m, c.d), c.day);
        int y, m, d;
        DecodeDayNumber(c.day, y, m, d);
        // Packing year, month and day into one number lets one check report the whole decoded
        // date; 2024-02-29 packs to 20240229.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
    int32_t n;
    EXPECT_FALSE(TryEncodeDayNumber(2023, 2, 29, n));
    EXPECT_FALSE(TryEncodeDayNumber(1900, 2, 29, n));
    EXPECT_TRUE(TryEncodeDayNumber(2000, 2, 29, n));
    EXPECT_FALSE(TryEncodeDayNumber(0, 1, 1, n));
    EXPECT_EQ(DayOfWeek(738945), 5); // a Thursday
}

TEST_F(ValueDates, PlatformDateTimeAccessors) {
    TZDBVariant v(bftDate);
    v.SetAsDate(0.75); // 1899-12-30, the time part dropped
    EXPECT_EQ(v.AsDateNumber(), 693594);
    EXPECT_EQ(v.AsDate(), 0.0);
    v.SetAsDate(-1.25);
    // -1.25 truncates to day -1, one day before the 693594 base.
    EXPECT_EQ(v.AsDateNumber(), 693593);

    TZDBVariant t(bftTime);
    t.SetAsTime(0.5);
    EXPECT_EQ(t.AsTimeMs(), 43200000);
    EXPECT_EQ(t.AsTime(), 0.5);
    t.SetAsTimeMs(0);
    EXPECT_EQ(t.AsString(), "");
    t.SetAsTimeMs(86399999);
    EXPECT_EQ(t.AsString(), "23:59:59");

    TZDBVariant s(bftDateTime);
    s.SetAsDateTime(45351.5);
    EXPECT_EQ(Describe(s), "D738945T43200000");
    EXPECT_EQ(s.AsDateTime(), 45351.5);
    s.SetAsDateTime(-1.25);
    // The whole part -1 becomes the day and the fraction is taken as 0.25 of a day: 0.25 ×
    // 86400000 = 21600000 ms.
    EXPECT_EQ(Describe(s), "D693593T21600000");
    EXPECT_EQ(s.AsDateTime(), -1.25);
    // A fraction that rounds to a whole day moves to the next day.
    s.SetAsDateTime(0.9999999999999);
    EXPECT_EQ(Describe(s), "D693595T0");
    // Without a date the value is its time alone.
    s.SetAsTimeStamp({kNullDayNumber, 21600000});
    EXPECT_EQ(s.AsDateTime(), 0.25);
    EXPECT_EQ(DateV(kNullDayNumber).AsDate(), 0.0);
}

TEST_F(ValueDates, SettersConvertIntoTheValuesType) {
    TZDBVariant text(bftString);
    text.SetAsDate(45351);
    EXPECT_EQ(Describe(text), "'29.2.2024'");
    TZDBVariant number(bftInteger);
    number.SetAsDate(45351);
    EXPECT_EQ(Describe(number), "738945");
    TZDBVariant date(bftDate);
    date.SetAsString("2024-02-29");
    EXPECT_EQ(Describe(date), "D738945");
    EXPECT_EQ(ErrorOf([&] { date.SetAsString("soon"); }),
              "Cannot cast from 'STRING' to 'DATE' - Native error: 30051");
    EXPECT_EQ(Describe(date), "D738945");
}

} // namespace
