/*
 * Converts between TDateTime and the raw data that date, time, datetime and SQL timestamp fields
 * store. Date fields store an int32 day number, and time fields store int32 milliseconds since
 * midnight. Datetime fields store a double of milliseconds counted from day zero of the day-number
 * scale, and SQL timestamp fields store a TSQLTimeStamp struct. Getters yield 0, an empty string
 * or Null when GetData reports no value. String setters clear the field on an empty string and
 * raise on text that does not parse.
 */
#include "platform/db/DateTimeFields.h"

#include "platform/db/DBConsts.h"
#include "platform/text/DateTimeText.h"

#include <cmath>
#include <cstring>

using namespace DBConsts;

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value) {
    int year, month, day;
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    DecodeDayNumber(stamp.Date, year, month, day);
    // Example: ms 45296789 gives hour 12, minute 34 (754 % 60), second 56 (45296 % 60) and
    // fraction 789. The fraction holds milliseconds.
    int32_t ms = stamp.Time;
    return {static_cast<int16_t>(year),
            static_cast<uint16_t>(month),
            static_cast<uint16_t>(day),
            static_cast<uint16_t>(ms / 3600000),
            static_cast<uint16_t>(ms / 60000 % 60),
            static_cast<uint16_t>(ms / 1000 % 60),
            static_cast<uint32_t>(ms % 1000)};
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& stamp) {
    int32_t dayNumber;
    // Out-of-range parts raise an error instead of rolling over into the next unit.
    if (!TryEncodeDayNumber(stamp.Year, stamp.Month, stamp.Day, dayNumber) || stamp.Hour > 23 ||
        stamp.Minute > 59 || stamp.Second > 59 || stamp.Fractions > 999)
        DatabaseError(SDateEncodeError);
    int32_t ms = ((stamp.Hour * 60 + stamp.Minute) * 60 + stamp.Second) * 1000 +
                 static_cast<int32_t>(stamp.Fractions);
    return TimeStampToDateTime({dayNumber, ms});
}

// --- TDateTimeField ---------------------------------------------------------------------------

bool TDateTimeField::GetValue(TDateTime& value) {
    // Eight bytes fit the datetime double, while date and time fields use the first four.
    uint8_t buffer[8] = {};
    if (!GetData(buffer)) return false;
    if (DataType() == ftDate) {
        int32_t day;
        std::memcpy(&day, buffer, 4);
        value = TimeStampToDateTime({day, 0});
    } else if (DataType() == ftTime) {
        int32_t ms;
        std::memcpy(&ms, buffer, 4);
        value = static_cast<double>(ms) / MSecsPerDay;
    } else {
        double ms;
        std::memcpy(&ms, buffer, 8);
        // The floor splits the double into day and millisecond parts. For example, 2.5 days' worth
        // of milliseconds gives day 2 and half of MSecsPerDay.
        double day = std::floor(ms / MSecsPerDay);
        value = TimeStampToDateTime(
            {static_cast<int32_t>(day), static_cast<int32_t>(ms - day * MSecsPerDay)});
    }
    return true;
}

TDateTime TDateTimeField::GetAsDateTime() {
    TDateTime value;
    return GetValue(value) ? value : 0;
}

void TDateTimeField::SetAsDateTimeValue(TDateTime value) {
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    if (DataType() == ftDate) {
        SetData(&stamp.Date);
    } else if (DataType() == ftTime) {
        SetData(&stamp.Time);
    } else {
        // This is the reverse of the split in GetValue.
        double ms = static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time;
        SetData(&ms);
    }
}

std::string TDateTimeField::GetAsString() {
    TDateTime value;
    if (!GetValue(value)) return {};
    if (DataType() == ftDate) return DateToStr(value);
    if (DataType() == ftTime) return TimeToStr(value);
    return DateTimeToStr(value);
}

void TDateTimeField::SetAsStringValue(const std::string& value) {
    if (value.empty()) return Clear();
    TDateTime v;
    if (DataType() == ftDate) {
        if (!TryStrToDate(value, v)) DatabaseErrorFmt(SInvalidDate, {value});
    } else if (DataType() == ftTime) {
        if (!TryStrToTime(value, v)) DatabaseErrorFmt(SInvalidTime, {value});
    } else if (!TryStrToDateTime(value, v)) {
        DatabaseErrorFmt(SInvalidDateTime, {value});
    }
    SetAsDateTimeValue(v);
}

TVariant TDateTimeField::GetAsVariant() {
    TDateTime value;
    return GetValue(value) ? TVariant::FromDateTime(value) : TVariant::Null();
}

// --- TSQLTimeStampField -----------------------------------------------------------------------

TSQLTimeStamp TSQLTimeStampField::AsSQLTimeStamp() {
    TSQLTimeStamp value{};
    // A field without a value yields a zero-initialised stamp.
    if (!GetData(&value)) return {};
    return value;
}

TDateTime TSQLTimeStampField::GetAsDateTime() {
    TSQLTimeStamp value{};
    return GetData(&value) ? SQLTimeStampToDateTime(value) : 0;
}

void TSQLTimeStampField::SetAsDateTimeValue(TDateTime value) {
    SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(value));
}

std::string TSQLTimeStampField::GetAsString() {
    TSQLTimeStamp value{};
    // Shown as a datetime string through the same TDateTime conversion that GetAsDateTime uses.
    return GetData(&value) ? DateTimeToStr(SQLTimeStampToDateTime(value)) : std::string();
}

void TSQLTimeStampField::SetAsStringValue(const std::string& value) {
    if (value.empty()) return Clear();
    TDateTime v;
    if (!TryStrToDateTime(value, v)) DatabaseErrorFmt(SInvalidDateTime, {value});
    SetAsDateTimeValue(v);
}

TVariant TSQLTimeStampField::GetAsVariant() {
    TSQLTimeStamp value{};
    if (!GetData(&value)) return TVariant::Null();
    return TVariant::FromDateTime(SQLTimeStampToDateTime(value));
}
