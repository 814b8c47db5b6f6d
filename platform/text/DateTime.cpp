#include "platform/text/DateTime.h"

#include <cmath>

namespace {

// Day number of 1970-01-01, the epoch of the civil-day arithmetic below.
constexpr int64_t kUnixEpochDay = DateDelta + 25569;

// Days since 1970-01-01 of a proleptic Gregorian date (Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDayNumber(int year, int month, int day, int32_t& dayNumber) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    dayNumber = static_cast<int32_t>(DaysFromCivil(year, month, day) + kUnixEpochDay);
    return true;
}

void DecodeDayNumber(int32_t dayNumber, int& year, int& month, int& day) {
    CivilFromDays(static_cast<int64_t>(dayNumber) - kUnixEpochDay, year, month, day);
}

int DayOfWeek(int32_t dayNumber) {
    // Day 1 (0001-01-01) was a Monday.
    int64_t r = (static_cast<int64_t>(dayNumber) % 7 + 7) % 7; // 0 = Sunday
    return static_cast<int>(r) + 1;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    int32_t n;
    if (!TryEncodeDayNumber(year, month, day, n)) return false;
    date = static_cast<double>(n - DateDelta);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return false;
    time = (((hour * 60 + minute) * 60 + second) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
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
    if (!std::isfinite(value)) return {0, 0};
    double whole = std::trunc(value);
    double ms = std::round(std::fabs(value - whole) * MSecsPerDay);
    double date = whole + DateDelta;
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        date += 1;
    }
    if (date < INT32_MIN) date = INT32_MIN;
    if (date > INT32_MAX) date = INT32_MAX;
    return {static_cast<int32_t>(date), static_cast<int32_t>(ms)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
    double days = static_cast<double>(stamp.Date) - DateDelta;
    double fraction = static_cast<double>(stamp.Time) / MSecsPerDay;
    return days >= 0 ? days + fraction : days - fraction;
}
