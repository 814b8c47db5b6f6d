/*
 * Converts between civil dates, day numbers, TDateTime doubles and TTimeStamp pairs, using
 * std::chrono's proleptic Gregorian calendar. A day number is chrono's day count since 1970-01-01
 * shifted by kUnixEpochDay (693594 + 25569 = 719163). Years outside chrono's range are folded into
 * a 400-year cycle, because the calendar repeats every 146097 days. DateTimeToTimeStamp and
 * TimeStampToDateTime keep the convention that a negative TDateTime still carries a
 * forward-counting fraction.
 */
#include "platform/text/DateTime.h"

#include <chrono>
#include <cmath>

namespace {

namespace chr = std::chrono;

// Day number of 1970-01-01, the epoch of std::chrono's civil days.
constexpr int64_t kUnixEpochDay = DateDelta + 25569;
// The Gregorian calendar repeats every 400 years, which are this many days.
constexpr int64_t kDaysPer400Years = 146097;

// std::chrono's years run from -32767 to 32767: years outside are taken to the same place of a
// 400-year cycle inside.
chr::year CycleYear(int64_t year, int64_t& cycles) {
    // Floor division, so negative years land in the right cycle: year -1 gives cycles -1 and cycle
    // year 399; year 40000 gives cycles 100 and year 0.
    cycles = (year >= 0 ? year : year - 399) / 400;
    return chr::year{static_cast<int>(year - cycles * 400)};
}

} // namespace

// Leap years repeat with the 400-year cycle, so the folded year answers for the real one.
bool IsLeapYear(int year) {
    int64_t cycles;
    return CycleYear(year, cycles).is_leap();
}

// An invalid month gives 0 rather than throwing. February 2024 gives 29.
int DaysInMonth(int year, int month) {
    if (month < 1 || month > 12) return 0;
    int64_t cycles;
    const chr::year_month_day_last last{CycleYear(year, cycles) / chr::month(month) / chr::last};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

// Years are limited to 1..9999, which chrono holds directly, so no folding is needed here.
// Example: 1899-12-30 is chrono day -25569, plus 719163 gives 693594.
bool TryEncodeDayNumber(int year, int month, int day, int32_t& dayNumber) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    const chr::sys_days days{chr::year(year) / chr::month(month) / chr::day(day)};
    dayNumber = static_cast<int32_t>(days.time_since_epoch().count() + kUnixEpochDay);
    return true;
}

void DecodeDayNumber(int32_t dayNumber, int& year, int& month, int& day) {
    // Whole 400-year cycles are counted apart, so that any day number stays within chrono's years.
    const int64_t days = static_cast<int64_t>(dayNumber) - kUnixEpochDay;
    // Floor division by the cycle length. Example: day number 0 gives days -719163 and cycles -5;
    // the remainder 11322 is 2000-12-31, and 2000 - 2000 makes year 0, so the result is
    // 0000-12-31.
    const int64_t cycles = (days >= 0 ? days : days - (kDaysPer400Years - 1)) / kDaysPer400Years;
    const chr::year_month_day date{chr::sys_days{chr::days{days - cycles * kDaysPer400Years}}};
    year = static_cast<int>(static_cast<int>(date.year()) + cycles * 400);
    month = static_cast<int>(static_cast<unsigned>(date.month()));
    day = static_cast<int>(static_cast<unsigned>(date.day()));
}

int DayOfWeek(int32_t dayNumber) {
    // Day 1 (0001-01-01) was a Monday.
    int64_t r = (static_cast<int64_t>(dayNumber) % 7 + 7) % 7; // 0 = Sunday
    return static_cast<int>(r) + 1;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    int32_t n;
    if (!TryEncodeDayNumber(year, month, day, n)) return false;
    // Day numbers are shifted so that 1899-12-30 becomes 0.0.
    date = static_cast<double>(n - DateDelta);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return false;
    // Example: 12:00:00.000 is 43200000 ms, which is 0.5 of a day.
    time = (((hour * 60 + minute) * 60 + second) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
    // Decoding goes through DateTimeToTimeStamp, so the rounding and the next-day carry match the
    // time part.
    DecodeDayNumber(DateTimeToTimeStamp(date).Date, year, month, day);
}

void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec) {
    int32_t ms = DateTimeToTimeStamp(time).Time;
    hour = ms / 3600000;
    minute = ms / 60000 % 60;
    second = ms / 1000 % 60;
    msec = ms % 1000;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    // NaN and infinities map to day number 0 at midnight.
    if (!std::isfinite(value)) return {0, 0};
    double whole = std::trunc(value);
    // The fraction is taken as an absolute value because it counts forward even for negative
    // dates: -1.25 gives whole -1, 21600000 ms (06:00) and day number 693593, 1899-12-29.
    double ms = std::round(std::fabs(value - whole) * MSecsPerDay);
    double date = whole + DateDelta;
    // A fraction such as 0.9999999999 rounds to a full day; it becomes midnight of the next day.
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        date += 1;
    }
    // Values beyond int32 are clamped rather than wrapped.
    if (date < INT32_MIN) date = INT32_MIN;
    if (date > INT32_MAX) date = INT32_MAX;
    return {static_cast<int32_t>(date), static_cast<int32_t>(ms)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
    double days = static_cast<double>(stamp.Date) - DateDelta;
    double fraction = static_cast<double>(stamp.Time) / MSecsPerDay;
    // The inverse of the sign rule above: for {693593, 21600000}, days is -1 and the result is
    // -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}
