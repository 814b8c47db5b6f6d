#pragma once
// The platform's date and time numbers.
//
// TDateTime: whole days since 1899-12-30 plus the fraction of the day; before that day the
// fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00).
// Day number: the civil day counted so that 0001-01-01 is 1 and 1899-12-30 is 693594.
// Time of day: milliseconds since midnight, 0 to 86399999.
#include <cstdint>

using TDateTime = double;

constexpr int32_t DateDelta = 693594; // day number of 1899-12-30
constexpr int32_t MSecsPerDay = 86400000;

struct TTimeStamp {
    int32_t Date; // day number
    int32_t Time; // milliseconds since midnight
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Years 1..9999; false for anything out of range.
bool TryEncodeDayNumber(int year, int month, int day, int32_t& dayNumber);
// Any day number, including ones outside years 1..9999 (proleptic Gregorian calendar).
void DecodeDayNumber(int32_t dayNumber, int& year, int& month, int& day);
// Day of the week, 1 = Sunday ... 7 = Saturday.
int DayOfWeek(int32_t dayNumber);

bool TryEncodeDate(int year, int month, int day, TDateTime& date);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec);

// Milliseconds are rounded; a fraction that rounds to a whole day moves to the next day.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
