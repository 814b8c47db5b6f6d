/*
 * Evaluates the current date and time functions, TO_DATE, TO_STRING and EXTRACT. The current ones
 * read the system clock in local time on every GetValue. The conversions rely on Format for
 * parsing, formatting, the result type and the width. A TDateTime is split by floor into days
 * (integer part) and time of day (fraction).
 */
#include "sql/ExprNodeDateFunction.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"

#include <chrono>
#include <cmath>
#include <ctime>

// The local calendar fields come from localtime_r. The milliseconds come from the same clock
// reading as the seconds, so both parts describe one instant.
TDateTime CurrentDateTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    TDateTime date = 0, time = 0;
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
    // min clamps a leap second (tm_sec 60) to 59, so the time passed to TryEncodeTime stays within
    // a normal minute.
    TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms),
                  time);
    return date + time;
}

TZDBVariant& TZDBExprNodeDateFunction::GetValue() {
    switch (Operator) {
    case eoCurrentTimestamp:
        value_.Clear(bftDateTime);
        value_.SetAsDateTime(CurrentDateTime());
        break;
    case eoCurrentDate:
        value_.Clear(bftDate);
        // The date keeps only the whole days; the time keeps only the fraction after removing
        // them.
        value_.SetAsDate(std::floor(CurrentDateTime()));
        break;
    case eoCurrentTime: {
        const TDateTime now = CurrentDateTime();
        value_.Clear(bftTime);
        value_.SetAsTime(now - std::floor(now));
        break;
    }
    case eoToDate: {
        const TZDBVariant& text = Child(0).GetValue();
        if (text.IsNull()) {
            value_.Clear(AdvancedToBaseType(GetDataType()));
            break;
        }
        const TDateTime parsed = Format->ParseText(text.AsString());
        const TDateTime day = std::floor(parsed);
        // The type follows the parsed value: no day part gives TIME, no fraction gives DATE, and
        // both give DATETIME. For example, 0.5 is TIME (noon), 45000.0 is DATE and 45000.25 is
        // DATETIME. A value of exactly 0 counts as TIME, because the day test comes first.
        const uint8_t type = day == 0 ? bftTime : parsed == day ? bftDate : bftDateTime;
        value_.Clear(type);
        if (type == bftTime)
            value_.SetAsTime(parsed);
        else if (type == bftDate)
            value_.SetAsDate(parsed);
        else
            value_.SetAsDateTime(parsed);
        break;
    }
    case eoToString: {
        const TZDBVariant& date = Child(0).GetValue();
        if (date.IsNull()) {
            value_.Clear(bftString);
            break;
        }
        value_.Clear(bftString);
        value_.SetAsString(Format->FormatValue(date.AsDateTime()));
        break;
    }
    case eoExtract: {
        const TZDBVariant& date = Child(0).GetValue();
        if (date.IsNull()) {
            value_.Clear(bftWord);
            break;
        }
        const TDateTime stamp = date.AsDateTime();
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
        DecodeDate(stamp, year, month, day);
        DecodeTime(stamp, hour, minute, second, ms);
        // ExtractPart indexes year, month, day, hour, minute and second as 0 to 5. Milliseconds
        // are decoded but not offered, and the part is stored as a 16-bit WORD.
        const int parts[] = {year, month, day, hour, minute, second};
        const uint16_t part = static_cast<uint16_t>(parts[ExtractPart]);
        SetScalar(bftWord, &part, sizeof part);
        break;
    }
    default:
        throw EZDBException(30285, "Unknown operator: '%s'", {ExprOperatorName(Operator)});
    }
    return value_;
}

uint8_t TZDBExprNodeDateFunction::GetDataType() {
    switch (Operator) {
    case eoCurrentTimestamp:
        return aftDateTime;
    case eoCurrentDate:
        return aftDate;
    case eoCurrentTime:
        return aftTime;
    case eoToDate:
        // The declared type comes from Format's result type, converted to the matching SQL type.
        return BaseToAdvancedType(Format->GetResultType());
    case eoToString:
        return aftString;
    default:
        // The default covers EXTRACT, whose part is stored as a WORD.
        return aftWord;
    }
}

int32_t TZDBExprNodeDateFunction::GetDataSize() {
    // Only TO_STRING has a width, the one its Format reports; the other functions report 0.
    return Operator == eoToString ? Format->GetWidth() : 0;
}
