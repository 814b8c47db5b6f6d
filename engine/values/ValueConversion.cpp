/*
 * Converts a value's stored bytes from one base type to another and builds text values in their
 * stored form. ConvertValueData dispatches on the source kind: text-like sources are re-encoded or
 * parsed, integer and float sources go through FromInteger or FromFloat, date kinds through
 * FromDateSource, and LOGICAL becomes 1/0 or True/False. Each path returns a new TZDBVariant or
 * calls ThrowCastError, with one code for a value the target cannot hold and another for a pair
 * that has no conversion. TextAsAnsi, TextAsWide and the Make*Text builders hold the terminator
 * rules that the arithmetic and comparison code read texts by.
 */
#include "engine/values/ValueConversion.h"

#include "engine/base/ZDBException.h"
#include "engine/values/ValueBytes.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateTimeText.h"
#include "platform/text/NumberText.h"

#include <cfloat>
#include <cmath>
#include <memory>

using namespace zdb;

namespace {

// kCastFailed is for a value the target cannot represent; kNoCast is for a type pair that has no
// conversion at all.
constexpr int32_t kCastFailed = 30051;
constexpr int32_t kNoCast = 30052;

TZDBVariant Fixed(uint8_t type, const void* bytes) {
    TZDBVariant v(type);
    v.SetData(bytes, FixedValueSize(type), true, type);
    return v;
}

TZDBVariant Logical(bool value) {
    // True is stored with all bits set (-1) and false as 0; readers test the value against zero.
    int16_t bits = value ? -1 : 0;
    uint8_t raw[2];
    StoreLE(raw, bits);
    return Fixed(bftLogical, raw);
}

TZDBVariant DateTimeValue(int32_t day, int32_t ms) {
    uint8_t raw[8];
    StoreLE(raw, day);
    StoreLE(raw + 4, ms);
    return Fixed(bftDateTime, raw);
}

// A number into an integer kind, float kind, CURRENCY, DATE or TIME (the last two as 32-bit
// numbers). Fails when the target cannot hold the number.
TZDBVariant FromInteger(int64_t value, uint8_t source, uint8_t target) {
    // Zero-filled and 10 bytes long, enough for EXTENDED, the widest fixed type.
    uint8_t raw[10] = {};
    if (IsBaseIntegerType(target)) {
        // The range is that of the target kind: 300 into BYTE fails, and -1 into CARDINAL fails
        // too because the unsigned kinds have a minimum of 0.
        if (value < IntegerTypeMin(target) || value > IntegerTypeMax(target))
            ThrowCastError(kCastFailed, source, target);
        StoreIntegerValue(target, raw, value);
    } else if (IsBaseFloatType(target) || target == bftCurrency) {
        // Float and CURRENCY targets take any int64 without a range check.
        StoreFloatValue(target, raw, static_cast<long double>(value));
    } else if (target == bftDate || target == bftTime) {
        if (value < INT32_MIN || value > INT32_MAX) ThrowCastError(kCastFailed, source, target);
        StoreLE(raw, static_cast<int32_t>(value));
    } else if (target == bftDateTime) {
        if (value < INT32_MIN || value > INT32_MAX) ThrowCastError(kCastFailed, source, target);
        // An integer becomes a DATETIME day number at midnight.
        return DateTimeValue(static_cast<int32_t>(value), 0);
    } else if (target == bftLogical) {
        return Logical(value != 0);
    } else {
        ThrowCastError(kNoCast, source, target);
    }
    return Fixed(target, raw);
}

TZDBVariant FromFloat(long double value, uint8_t source, uint8_t target) {
    uint8_t raw[10] = {};
    if (IsBaseIntegerType(target)) {
        if (std::isnan(value)) ThrowCastError(kCastFailed, source, target);
        // Truncated toward zero before the range check, so 2.9 into SHORTINT gives 2 and -128.7
        // gives -128.
        long double whole = std::trunc(value);
        if (whole < static_cast<long double>(IntegerTypeMin(target)) ||
            whole > static_cast<long double>(IntegerTypeMax(target)))
            ThrowCastError(kCastFailed, source, target);
        StoreIntegerValue(target, raw, static_cast<int64_t>(whole));
    } else if (IsBaseFloatType(target) || target == bftCurrency) {
        // Finite values beyond the target's largest finite value fail; infinities and NaN pass the
        // check, so a FLOAT infinity stored as SINGLE stays infinite.
        long double limit = target == bftSingle     ? FLT_MAX
                            : target == bftExtended ? LDBL_MAX
                                                    : DBL_MAX;
        if (std::isfinite(value) && std::fabs(value) > limit)
            ThrowCastError(kCastFailed, source, target);
        StoreFloatValue(target, raw, value);
    } else if (target == bftLogical) {
        return Logical(value != 0);
    } else if (source == bftCurrency) {
        ThrowCastError(kNoCast, source, target); // no date kinds from CURRENCY
    } else if (target == bftDate || target == bftDateTime) {
        // The upper bound of 2^31 is exclusive, so 2147483647.5 is still accepted and truncated to
        // INT32_MAX; NaN and the infinities fail.
        if (!std::isfinite(value) || value < INT32_MIN || value >= 2147483648.0L)
            ThrowCastError(kCastFailed, source, target);
        if (target == bftDate) {
            StoreLE(raw, static_cast<int32_t>(std::trunc(value)));
        } else {
            // Days and the fraction of the day, which counts forward from midnight.
            long double day = std::floor(value);
            auto ms = static_cast<int32_t>(std::trunc((value - day) * MSecsPerDay));
            // If rounding in the product reaches a whole day, ms is clamped to the last
            // millisecond so it stays below MSecsPerDay.
            if (ms >= MSecsPerDay) ms = MSecsPerDay - 1;
            return DateTimeValue(static_cast<int32_t>(day), ms);
        }
    } else if (target == bftTime) {
        if (!std::isfinite(value)) ThrowCastError(kCastFailed, source, target);
        // The whole number is taken modulo one day of milliseconds and moved into
        // 0..MSecsPerDay-1, so -1 becomes 86,399,999.
        long double ms = std::fmod(std::trunc(value), static_cast<long double>(MSecsPerDay));
        if (ms < 0) ms += MSecsPerDay;
        StoreLE(raw, static_cast<int32_t>(ms));
    } else {
        ThrowCastError(kNoCast, source, target);
    }
    return Fixed(target, raw);
}

// A text made by a conversion (UTF-8) as a value of a text-like target.
TZDBVariant FromText(const std::string& utf8, uint8_t source, uint8_t target) {
    // Wide targets take the UTF-8 text in full; a single-byte target fails when a character has no
    // form in the code page, and that failure becomes a cast error.
    if (IsBaseWideTextLikeType(target)) return MakeWideText(target, Utf8ToWide(utf8));
    try {
        return MakeAnsiText(target, Utf8ToAnsi(utf8));
    } catch (const ECodePageError&) {
        ThrowCastError(kCastFailed, source, target);
    }
}

bool IsTextTarget(uint8_t t) {
    return IsBaseTextLikeType(t);
}

// The fixed forms YYYY-MM-DD and HH:MM:SS (and both, date first): groups of exactly 4 or 2
// digits, each followed by one non-digit character or the end; the whole text is used.
bool ParseFixedForm(std::string_view text, std::initializer_list<int> widths, int* parts) {
    // With widths {2,2,2}, "12:34:56" yields 12, 34 and 56; "1:34:56" fails at its second
    // character, "12:34:567" fails because a digit follows the last group, and one trailing
    // non-digit is accepted.
    size_t pos = 0, k = 0;
    for (int width : widths) {
        if (pos + static_cast<size_t>(width) > text.size()) return false;
        int value = 0;
        for (int i = 0; i < width; ++i) {
            char c = text[pos++];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        parts[k++] = value;
        if (pos < text.size()) {
            char c = text[pos];
            if (c >= '0' && c <= '9') return false;
            ++pos;
        }
    }
    return pos == text.size();
}

bool FixedDate(std::string_view text, int32_t& day, int32_t& ms, bool withTime) {
    int p[6];
    // The calendar and clock checks that follow reject parts out of range, such as month 13 or
    // minute 75.
    if (withTime ? !ParseFixedForm(text, {4, 2, 2, 2, 2, 2}, p)
                 : !ParseFixedForm(text, {4, 2, 2}, p))
        return false;
    TDateTime time = 0;
    if (!TryEncodeDayNumber(p[0], p[1], p[2], day)) return false;
    if (withTime && !TryEncodeTime(p[3], p[4], p[5], 0, time)) return false;
    ms = withTime ? DateTimeToTimeStamp(time).Time : 0;
    return true;
}

TZDBVariant TextToDateKind(const std::string& utf8, bool singleByte, uint8_t source,
                           uint8_t target) {
    int32_t day = 0, ms = 0;
    bool fixed = false;
    // Only single-byte text tries the fixed forms; wide text always goes to the general parsers
    // below.
    if (singleByte) {
        if (target == bftTime) {
            int p[3];
            TDateTime time;
            fixed = ParseFixedForm(utf8, {2, 2, 2}, p) && TryEncodeTime(p[0], p[1], p[2], 0, time);
            if (fixed) ms = DateTimeToTimeStamp(time).Time;
        } else {
            // DATE and DATETIME targets accept either fixed form, date with time tried first, then
            // date alone.
            fixed = FixedDate(utf8, day, ms, true) || FixedDate(utf8, day, ms, false);
        }
    }
    // Text in no fixed form is parsed by the general date and time parsers; a parse failure is a
    // cast error.
    if (!fixed) {
        TDateTime value;
        bool ok = target == bftDate   ? TryStrToDate(utf8, value)
                  : target == bftTime ? TryStrToTime(utf8, value)
                                      : TryStrToDateTime(utf8, value);
        if (!ok) ThrowCastError(kCastFailed, source, target);
        TTimeStamp stamp = DateTimeToTimeStamp(value);
        day = stamp.Date;
        ms = stamp.Time;
    }
    uint8_t raw[4];
    // DATE keeps only the day and TIME only the milliseconds, so a date-and-time text converted to
    // DATE loses its time.
    if (target == bftDate)
        StoreLE(raw, day);
    else if (target == bftTime)
        StoreLE(raw, ms);
    else
        return DateTimeValue(day, ms);
    return Fixed(target, raw);
}

TZDBVariant FromTextSource(uint8_t source, const uint8_t* data, int32_t size, uint8_t target) {
    bool wide = IsBaseWideTextLikeType(source);
    // Text to text, and text to BLOB, re-encodes without parsing; only a single-byte target can
    // fail.
    if (IsTextTarget(target) || target == bftBlob) {
        if (IsBaseWideTextLikeType(target))
            return MakeWideText(target, TextAsWide(source, data, size));
        try {
            return MakeAnsiText(target, TextAsAnsi(source, data, size));
        } catch (const ECodePageError&) {
            ThrowCastError(kCastFailed, source, target);
        }
    }
    // Every other target parses the text, which is first turned into UTF-8.
    std::string utf8;
    try {
        utf8 = wide ? WideToUtf8(TextAsWide(source, data, size))
                    : AnsiToUtf8(TextAsAnsi(source, data, size));
    } catch (const ECodePageError&) {
        ThrowCastError(kCastFailed, source, target);
    }
    if (IsBaseIntegerType(target)) {
        int64_t value;
        if (!TryStrToInt64(utf8, value)) ThrowCastError(kCastFailed, source, target);
        return FromInteger(value, source, target);
    }
    if (IsBaseFloatType(target)) {
        long double value;
        // Float text is parsed with a fixed "." decimal separator.
        if (!TryTextToFloat(utf8, ".", value)) ThrowCastError(kCastFailed, source, target);
        return FromFloat(value, source, target);
    }
    if (target == bftCurrency) {
        double amount;
        if (!TryStrToCurr(utf8, amount)) ThrowCastError(kCastFailed, source, target);
        // CURRENCY goes on through FromFloat, so its range check applies.
        return FromFloat(amount, source, target);
    }
    if (IsBaseDateTimeType(target)) return TextToDateKind(utf8, !wide, source, target);
    if (target == bftLogical) {
        std::string upper = AnsiUpperCase(utf8);
        // Only "1" and "TRUE" in any letter case are true; any other text, "yes" included, gives
        // false rather than an error.
        return Logical(upper == "1" || upper == "TRUE");
    }
    ThrowCastError(kNoCast, source, target);
}

TZDBVariant FromDateSource(uint8_t source, const uint8_t* data, uint8_t target) {
    // TIME has no day part and takes the null day number; DATE has no time part and takes 0 ms. A
    // DATETIME holds its day at offset 0 and its ms at offset 4.
    int32_t day = source == bftTime ? kNullDayNumber : LoadLE<int32_t>(data);
    int32_t ms = source == bftDate ? 0 : LoadLE<int32_t>(source == bftTime ? data : data + 4);
    if (IsTextTarget(target)) {
        std::string text;
        // A TIME of 0 ms converts to empty text.
        if (source == bftTime) {
            if (ms != 0) text = TimeToStr(static_cast<double>(ms) / MSecsPerDay);
        } else if (day == kNullDayNumber) {
            // A DATETIME on the null day shows only its time, and empty text when the ms are 0 as
            // well.
            if (ms != 0) text = TimeToStr(static_cast<double>(ms) / MSecsPerDay);
        } else {
            TDateTime value = TimeStampToDateTime({day, ms});
            text = source == bftDate ? DateToStr(value) : DateTimeToStr(value);
        }
        return FromText(text, source, target);
    }
    if (target == bftLogical) {
        // The result is true when the value has any part set.
        if (source == bftDate) return Logical(day != kNullDayNumber);
        if (source == bftTime) return Logical(ms != 0);
        return Logical(day != kNullDayNumber || ms != 0);
    }
    switch (source) {
    case bftDate:
        if (target == bftTime) return FromInteger(day % MSecsPerDay, source, target);
        return FromInteger(day, source, target);
    case bftTime:
        // TIME into DATETIME keeps its ms on the null day.
        if (target == bftDateTime) return DateTimeValue(kNullDayNumber, ms);
        return FromInteger(ms, source, target);
    default: // DATETIME
        if (target == bftTime) return FromInteger(ms, source, target);
        if (IsBaseFloatType(target) || target == bftCurrency) {
            // A DATETIME as a number is its days plus the fraction of the day, the null day
            // counting as 0; day 3 at noon gives 3.5.
            long double days = day == kNullDayNumber ? 0 : day;
            return FromFloat(days + static_cast<long double>(ms) / MSecsPerDay, source, target);
        }
        // Integer and DATE targets take only the day number.
        return FromInteger(day, source, target);
    }
}

} // namespace

void ThrowCastError(int32_t nativeCode, uint8_t source, uint8_t target) {
    throw EZDBException(nativeCode, "Cannot cast from '%s' to '%s'",
                        {BaseFieldTypeName(source), BaseFieldTypeName(target)});
}

std::string TextAsAnsi(uint8_t type, const uint8_t* data, int32_t size) {
    if (!data || size <= 0) return {};
    // Wide sources are read as UTF-16 and then narrowed through the code page.
    if (IsBaseWideTextLikeType(type)) return WideToAnsi(TextAsWide(type, data, size));
    auto chars = reinterpret_cast<const char*>(data);
    size_t n = static_cast<size_t>(size);
    if (type != bftMemo) {
        // CHAR, STRING and BLOB read as text end at the terminator (the last byte at most).
        std::string_view all(chars, n - 1);
        return std::string(all.substr(0, all.find('\0')));
    }
    // MEMO is stored without a terminator, so all size bytes are text, zero bytes included.
    return std::string(chars, n);
}

std::u16string TextAsWide(uint8_t type, const uint8_t* data, int32_t size) {
    if (!data || size <= 0) return {};
    if (!IsBaseWideTextLikeType(type)) return AnsiToWide(TextAsAnsi(type, data, size));
    // Each UTF-16 unit takes two little-endian bytes; an odd last byte is ignored.
    size_t units = static_cast<size_t>(size) / 2;
    std::u16string text(units, u'\0');
    for (size_t i = 0; i < units; ++i)
        text[i] = LoadLE<char16_t>(data + 2 * i);
    // WIDECHAR and WIDESTRING drop the terminator unit and end at any earlier zero unit; WIDEMEMO
    // keeps every unit.
    if (type != bftWideMemo) {
        if (!text.empty()) text.pop_back(); // the terminator unit
        size_t end = text.find(u'\0');
        if (end != std::u16string::npos) text.resize(end);
    }
    return text;
}

TZDBVariant MakeAnsiText(uint8_t type, std::string_view ansi) {
    TZDBVariant v(type);
    // Empty text gives a value without data, not a lone terminator byte.
    if (ansi.empty()) return v;
    bool terminated = type != bftMemo;
    // Non-MEMO text gets one terminator byte, so "abc" is 4 bytes as STRING and 3 as MEMO.
    size_t size = ansi.size() + (terminated ? 1 : 0);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    std::memcpy(buffer.get(), ansi.data(), ansi.size());
    if (terminated) buffer[ansi.size()] = 0;
    v.SetData(buffer.get(), static_cast<int32_t>(size), true, type);
    return v;
}

TZDBVariant MakeWideText(uint8_t type, std::u16string_view wide) {
    TZDBVariant v(type);
    if (wide.empty()) return v;
    size_t units = wide.size() + (type != bftWideMemo ? 1 : 0);
    // Value-initialised, so the terminator unit at the end is already zero.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[units * 2]());
    for (size_t i = 0; i < wide.size(); ++i)
        StoreLE<char16_t>(buffer.get() + 2 * i, wide[i]);
    v.SetData(buffer.get(), static_cast<int32_t>(units * 2), true, type);
    return v;
}

TZDBVariant ConvertValueData(uint8_t source, const uint8_t* data, int32_t size, uint8_t target) {
    // The same type copies the bytes as they are, without any check of their contents.
    if (source == target) {
        TZDBVariant same(target);
        same.SetData(data, size, true, target);
        return same;
    }
    // Target codes outside 1..24 are rejected before any dispatch on the source.
    if (target < 1 || target > kMaxBaseFieldType) ThrowCastError(kNoCast, source, target);
    if (IsBaseTextLikeType(source)) return FromTextSource(source, data, size, target);
    if (IsBaseIntegerType(source)) {
        int64_t value = LoadIntegerValue(source, data);
        if (IsTextTarget(target)) return FromText(std::to_string(value), source, target);
        return FromInteger(value, source, target);
    }
    if (IsBaseFloatType(source) || source == bftCurrency) {
        long double value = LoadFloatValue(source, data);
        if (IsTextTarget(target))
            return FromText(source == bftCurrency ? CurrToStr(static_cast<double>(value))
                                                  : FloatToStr(value),
                            source, target);
        return FromFloat(value, source, target);
    }
    if (IsBaseDateTimeType(source)) {
        // Date kinds can reach any text-like target but not BLOB, BYTES or VARBYTES.
        if (!IsTextTarget(target) && (IsBaseBlobType(target) || target >= bftBytes))
            ThrowCastError(kNoCast, source, target);
        return FromDateSource(source, data, target);
    }
    if (source == bftLogical) {
        bool value = LoadLE<int16_t>(data) != 0;
        if (IsTextTarget(target)) return FromText(value ? "True" : "False", source, target);
        // LOGICAL becomes 1 or 0 in the integer and float kinds; CURRENCY, the date kinds and
        // every other target fall through to the no-cast error.
        if (IsBaseIntegerType(target) || IsBaseFloatType(target))
            return FromInteger(value ? 1 : 0, source, target);
    }
    // Sources not handled above, such as BLOB, BYTES and VARBYTES, have no conversion.
    ThrowCastError(kNoCast, source, target);
}
