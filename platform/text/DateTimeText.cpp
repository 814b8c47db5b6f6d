/*
 * Formats TDateTime values with the class library's tokens and parses date and time text, both
 * driven by a TFormatSettings. FormatDateTime decodes the value once and walks the format in runs
 * of a repeated letter. Parsing uses a TScanner cursor: ScanDate chooses field positions from the
 * first d, m or y in ShortDateFormat, and ScanTime reads hours with optional minutes, seconds,
 * milliseconds and an AM/PM mark. Results are built through TryEncodeDate and TryEncodeTime, so
 * out-of-range fields fail.
 */
#include "platform/text/DateTimeText.h"

#include "platform/text/CaseMap.h"

#include <chrono>
#include <cstdio>

namespace {

// Pads with zeros to at least digits characters and never truncates: (5, 2) gives "05", (2024, 2)
// gives "2024".
std::string Number(int value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", digits, value);
    return buf;
}

// Folds only ASCII letters. Returns false when fewer than word.size() characters remain after pos;
// pos must not exceed text.size().
bool StartsWithNoCase(std::string_view text, size_t pos, std::string_view word) {
    if (text.size() - pos < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char a = text[pos + i], b = word[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
        if (a != b) return false;
    }
    return true;
}

// The year of the current UTC date, since system_clock counts Unix time.
int CurrentYear() {
    auto now = std::chrono::system_clock::now();
    auto days = std::chrono::floor<std::chrono::days>(now);
    return static_cast<int>(std::chrono::year_month_day(days).year());
}

// A cursor over the text being parsed.
struct TScanner {
    std::string_view text;
    size_t pos = 0;

    // Only the space character counts as a blank.
    void SkipBlanks() {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
    }
    // Reads at most four digits, so "12345" gives 1234 and leaves "5" for the next step. Returns
    // false if no digit was read.
    bool Number(int& value, int& digits) {
        SkipBlanks();
        digits = 0;
        value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            value = value * 10 + (text[pos++] - '0');
            ++digits;
        }
        return digits > 0;
    }
    bool Literal(std::string_view s) {
        SkipBlanks();
        // An empty literal never matches, so an empty separator setting makes every step that
        // needs it fail.
        if (s.empty() || text.substr(pos, s.size()) != s) return false;
        pos += s.size();
        return true;
    }
    bool LiteralNoCase(std::string_view s) {
        SkipBlanks();
        if (s.empty() || !StartsWithNoCase(text, pos, s)) return false;
        pos += s.size();
        return true;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos >= text.size();
    }
};

// Day, month and year order of the short date format.
enum class TDateOrder { DMY, MDY, YMD };

// The first of d, m or y decides: "yyyy-mm-dd" gives YMD, "m/d/yyyy" gives MDY, and a format with
// none of them gives DMY.
TDateOrder DateOrder(const TFormatSettings& settings) {
    for (char c : settings.ShortDateFormat) {
        if (c == 'd' || c == 'D') return TDateOrder::DMY;
        if (c == 'm' || c == 'M') return TDateOrder::MDY;
        if (c == 'y' || c == 'Y') return TDateOrder::YMD;
    }
    return TDateOrder::DMY;
}

// Years of three or more digits stay as written. Example with a window: current year 2025 and
// window 50 give pivot 1975, so 30 becomes 2030 and 80 becomes 1980. Without a window, the current
// century is used.
int ExpandYear(int year, int digits, const TFormatSettings& settings) {
    if (digits > 2) return year;
    int current = CurrentYear();
    int window = settings.TwoDigitYearCenturyWindow;
    if (window <= 0) return current / 100 * 100 + year;
    int pivot = current - window;
    int full = pivot / 100 * 100 + year;
    return full < pivot ? full + 100 : full;
}

bool ScanDate(TScanner& s, const TFormatSettings& settings, TDateTime& date) {
    int n1, n2, n3, l1, l2, l3;
    // Two numbers joined by the separator are required; the third part is optional.
    if (!s.Number(n1, l1) || !s.Literal(settings.DateSeparator) || !s.Number(n2, l2)) return false;
    int y, m, d;
    TDateOrder order = DateOrder(settings);
    size_t save = s.pos;
    if (s.Literal(settings.DateSeparator) && s.Number(n3, l3)) {
        switch (order) {
        case TDateOrder::DMY:
            y = ExpandYear(n3, l3, settings), m = n2, d = n1;
            break;
        case TDateOrder::MDY:
            y = ExpandYear(n3, l3, settings), m = n1, d = n2;
            break;
        default:
            y = ExpandYear(n1, l1, settings), m = n2, d = n3;
            break;
        }
    } else {
        // If the third part is incomplete, the cursor goes back so that the separator can still be
        // taken as the trailing one below. With only two numbers, YMD is read like MDY.
        s.pos = save;
        y = CurrentYear();
        if (order == TDateOrder::DMY)
            d = n1, m = n2;
        else
            m = n1, d = n2;
    }
    // Lets a date end in a separator: with "." both "5.3.2024" and "5.3.2024." parse.
    s.Literal(settings.DateSeparator); // one trailing separator is allowed
    return TryEncodeDate(y, m, d, date);
}

// The locale's strings are tried before English ones. Empty locale strings never match, so "AM"
// and "PM" still work.
bool ScanAmPm(TScanner& s, const TFormatSettings& settings, int& shift) {
    if (s.LiteralNoCase(settings.TimeAMString) || s.LiteralNoCase("AM"))
        shift = 0;
    else if (s.LiteralNoCase(settings.TimePMString) || s.LiteralNoCase("PM"))
        shift = 12;
    else
        return false;
    return true;
}

bool ScanTime(TScanner& s, const TFormatSettings& settings, TDateTime& time) {
    int shift = -1;
    // The mark may stand before the hour or after the time.
    ScanAmPm(s, settings, shift);
    int hour, minute = 0, second = 0, msec = 0, digits;
    if (!s.Number(hour, digits)) return false;
    if (s.Literal(settings.TimeSeparator)) {
        if (!s.Number(minute, digits)) return false;
        if (s.Literal(settings.TimeSeparator)) {
            if (!s.Number(second, digits)) return false;
            // Milliseconds are read as a plain number: ".5" means 5 ms, and ".1000" fails in
            // TryEncodeTime.
            if (s.Literal(settings.DecimalSeparator) && !s.Number(msec, digits)) return false;
        }
    }
    if (shift < 0) ScanAmPm(s, settings, shift);
    if (shift >= 0) {
        // With a mark, the hour must be 1..12: 12 AM gives 0, 12 PM gives 12, 3 PM gives 15.
        if (hour < 1 || hour > 12) return false;
        hour = hour % 12 + shift;
    }
    return TryEncodeTime(hour, minute, second, msec, time);
}

} // namespace

// Example: "dd/mm/yyyy" with separator "." and 2024-03-05 gives "05.03.2024". The letter m is
// always the month; minutes are n.
std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& settings) {
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    int year, month, day;
    DecodeDayNumber(stamp.Date, year, month, day);
    int hour = stamp.Time / 3600000, minute = stamp.Time / 60000 % 60,
        second = stamp.Time / 1000 % 60, msec = stamp.Time % 1000;
    bool twelveHour = false;
    // Any "ampm" anywhere in the format switches all h tokens to the 12-hour clock.
    for (size_t i = 0; i + 1 < format.size(); ++i)
        if (StartsWithNoCase(format, i, "ampm")) twelveHour = true;
    std::string out;
    for (size_t i = 0; i < format.size();) {
        char c = format[i];
        char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        size_t run = 1;
        // Only letters form runs, matched in either case; any other character is a run of one.
        while (i + run < format.size() && (format[i + run] | 0x20) == (c | 0x20) &&
               ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            ++run;
        // Checked before the switch so the "a" is not copied as a literal. Hours 0..11 give the AM
        // string.
        if (StartsWithNoCase(format, i, "ampm")) {
            out += hour < 12 ? settings.TimeAMString : settings.TimePMString;
            i += 4;
            continue;
        }
        switch (lower) {
        case 'd':
            out += Number(day, run >= 2 ? 2 : 1);
            break;
        case 'm':
            out += Number(month, run >= 2 ? 2 : 1);
            break;
        case 'y':
            // A run of one or two prints the two-digit year; three or more prints the full year.
            out += run <= 2 ? Number(year % 100, 2) : Number(year, 4);
            break;
        case 'h': {
            int h = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
            out += Number(h, run >= 2 ? 2 : 1);
            break;
        }
        case 'n':
            out += Number(minute, run >= 2 ? 2 : 1);
            break;
        case 's':
            out += Number(second, run >= 2 ? 2 : 1);
            break;
        case 'z':
            out += Number(msec, run >= 3 ? 3 : 1);
            break;
        case '/':
            out += settings.DateSeparator;
            break;
        case ':':
            out += settings.TimeSeparator;
            break;
        case '"':
        case '\'': {
            size_t end = format.find(c, i + 1);
            if (end == std::string_view::npos) end = format.size();
            out.append(format.substr(i + 1, end - i - 1));
            // The jump passes the closing quote. Without one, end is the format's size and the
            // loop ends.
            run = end + 1 - i;
            break;
        }
        default:
            out.append(format.substr(i, run));
        }
        i += run;
    }
    return out;
}

std::string DateToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

std::string TimeToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
    std::string text = DateToStr(value, settings);
    // At exactly midnight the time is left off.
    if (DateTimeToTimeStamp(value).Time != 0) text += " " + TimeToStr(value, settings);
    return text;
}

bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
    TScanner s{text};
    TDateTime date;
    if (!ScanDate(s, settings, date) || !s.AtEnd()) return false;
    value = date;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
    TScanner s{text};
    TDateTime time;
    if (!ScanTime(s, settings, time) || !s.AtEnd()) return false;
    value = time;
    return true;
}

// A date comes first, optionally followed by a time. If no date can be read, the cursor restarts
// and a time alone is tried; "10:30" fails as a date when ":" is not the date separator, then
// parses as a time.
bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
    TScanner s{text};
    TDateTime date = 0, time = 0;
    if (ScanDate(s, settings, date)) {
        // A date followed by text that is not a time fails, with no retry as a time alone.
        if (!s.AtEnd() && !ScanTime(s, settings, time)) return false;
    } else {
        s.pos = 0;
        if (!ScanTime(s, settings, time)) return false;
    }
    if (!s.AtEnd()) return false;
    // The time is subtracted for negative dates, so the fraction counts forward as
    // TimeStampToDateTime expects: -1 with 06:00 gives -1.25.
    value = date >= 0 ? date + time : date - time;
    return true;
}
