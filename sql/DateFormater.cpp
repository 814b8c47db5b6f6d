/*
 * Turns a date format pattern into a list of tokens and uses that list both to write a TDateTime
 * as text and to read such text back. The constructor splits the pattern into element tokens and
 * literal runs. FormatValue appends one piece per token. ParseText consumes the text token by
 * token through TTextReader and composes the result at the end. GetWidth sums a width per token,
 * and GetResultType tells from the tokens whether a date, a time or both are meant.
 */
#include "sql/DateFormater.h"

#include "engine/base/ZDBException.h"
#include "engine/values/BaseFieldType.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateNames.h"

#include <array>

namespace {

// Error codes carried by the EZDBException each failure throws.
constexpr int32_t kUnknownDateFormatType = 30130;
constexpr int32_t kConvertError = 30131;
constexpr int32_t kAmPmExpected = 30129;

struct TElementName {
    std::string_view Name;
    TDateFormatType Type;
};

// The constructor tries each length from kLongestElement down and compares only names of that
// length, so the longest name wins whatever the order here: MONTH beats MON, DDD beats DD, HH24
// beats HH.
constexpr std::array<TElementName, 26> kElements = {{
    {"YYYY", dftYYYY}, {"YY", dftYY},     {"YEAR", dftYEAR}, {"Q", dftQ},     {"MONTH", dftMONTH},
    {"MON", dftMON},   {"MM", dftMM},     {"M", dftM},       {"RM", dftRM},   {"DDD", dftDDD},
    {"DD", dftDD},     {"DAY", dftDAY},   {"DY", dftDY},     {"DW", dftDW},   {"D", dftD},
    {"HH12", dftHH12}, {"HH24", dftHH24}, {"HH", dftHH},     {"H12", dftH12}, {"H24", dftH24},
    {"H", dftH},       {"NN", dftNN},     {"N", dftN},       {"SS", dftSS},   {"S", dftS},
    {"AMPM", dftAMPM},
}};
// The length of the longest name in kElements; a longer name added there can never match unless
// this is raised.
constexpr size_t kLongestElement = 5;

constexpr std::array<std::string_view, 12> kRomanMonths = {"I",   "II",   "III", "IV", "V",  "VI",
                                                           "VII", "VIII", "IX",  "X",  "XI", "XII"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

int32_t CharacterCount(std::string_view utf8) {
    int32_t count = 0;
    for (char c : utf8)
        if (!IsContinuationByte(c)) ++count;
    return count;
}

// These tests rely on the order of TDateFormatType: types at or before dftD count as date
// elements, and those from dftHH12 through dftAMPM count as time elements.
bool IsDateElement(uint8_t type) {
    return type <= dftD;
}
bool IsTimeElement(uint8_t type) {
    return type >= dftHH12 && type <= dftAMPM;
}

[[noreturn]] void ConvertError(const char* message) {
    throw EZDBException(message, kConvertError);
}

// At least digits digits; a negative number keeps its sign in front.
std::string Padded(int value, int digits) {
    // Example: Padded(-5, 4) gives -0005 and Padded(123, 2) gives 123; digits is a minimum, never
    // a cut.
    std::string text = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return value < 0 ? "-" + text : text;
}

// 1 = Monday ... 7 = Sunday.
int IsoDayOfWeek(int32_t dayNumber) {
    int sundayFirst = DayOfWeek(dayNumber);
    // DayOfWeek counts Sunday as 1, so Sunday moves to 7 and the other days shift down by one.
    return sundayFirst == 1 ? 7 : sundayFirst - 1;
}

int DayOfYear(int year, int month, int day) {
    // Adds the lengths of the earlier months to the day: 1 March is 31 + 29 + 1 = 61 when
    // DaysInMonth gives February 29 days.
    for (int m = 1; m < month; ++m)
        day += DaysInMonth(year, m);
    return day;
}

// The text being parsed and the position reached in it (bytes).
class TTextReader {
public:
    explicit TTextReader(std::string_view text) : text_(text) {}

    std::string_view Take(size_t count) {
        // Past the end the piece comes out empty or short, but the position still advances by the
        // full count. Number rejects an empty piece, while a short one at the end is read as it
        // is, so YYYY over 12 gives year 12.
        std::string_view piece = text_.substr(std::min(pos_, text_.size()), count);
        pos_ += count;
        return piece;
    }
    // One character, or two when the one after the first is a digit.
    std::string_view TakeOneOrTwo() { return Take(IsDigit(At(pos_ + 1)) ? 2 : 1); }
    void Skip(size_t count) { pos_ += count; }

    // The digits at the position, at most max of them.
    size_t DigitsAhead(size_t max) const {
        size_t n = 0;
        while (n < max && IsDigit(At(pos_ + n)))
            ++n;
        return n;
    }

    // The longest of names (ignoring case) that the text continues with: its index, or -1.
    template <typename TName, size_t N> int TakeName(const std::array<TName, N>& names) {
        int best = -1;
        size_t bestLength = 0;
        for (size_t i = 0; i < N; ++i) {
            size_t length = MatchAhead(names[i]);
            // A name must be strictly longer to win, so among equal lengths the earliest stays,
            // and with no match the position does not move. For the text VIII, the name VIII
            // therefore wins over V, VI and VII.
            if (length > bestLength) {
                best = static_cast<int>(i);
                bestLength = length;
            }
        }
        pos_ += bestLength;
        return best;
    }

private:
    char At(size_t index) const { return index < text_.size() ? text_[index] : '\0'; }

    // Bytes of the text that spell name at the position, or 0.
    template <typename TName> size_t MatchAhead(const TName& name) const {
        if (pos_ >= text_.size() || name.empty()) return 0;
        // As many whole characters as the name has, so case mapping never sees a cut character.
        size_t end = pos_;
        // Counts the name's characters by their lead bytes and takes as many whole characters from
        // the text, so a multi-byte letter is never split.
        for (int32_t chars = CharacterCount(name); chars > 0 && end < text_.size(); --chars) {
            ++end;
            while (end < text_.size() && IsContinuationByte(text_[end]))
                ++end;
        }
        std::string_view piece = text_.substr(pos_, end - pos_);
        // An exact byte match is tried first. The case-insensitive comparison needs text that
        // converts to the code page, and an ECodePageError from it counts as no match.
        if (piece == name) return piece.size();
        try {
            return AnsiSameText(piece, name) ? piece.size() : 0;
        } catch (const ECodePageError&) {
            return 0; // not text at all: no name
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
};

int Number(std::string_view digits) {
    // Empty text or any non-digit throws a conversion error naming the text; the pieces read here
    // are at most four characters, so the value cannot overflow.
    bool valid = !digits.empty();
    int value = 0;
    for (char c : digits) {
        if (!IsDigit(c))
            valid = false;
        else
            value = value * 10 + (c - '0');
    }
    if (!valid) throw EZDBException(kConvertError, "'%s' is not a valid integer value", {digits});
    return value;
}

} // namespace

TDateFormater::TDateFormater(std::string_view pattern) {
    std::string literal;
    auto closeLiteral = [&] {
        if (!literal.empty()) tokens_.push_back({dftLiteral, std::move(literal)});
        literal.clear();
    };
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        // A quote of either kind opens literal text that ends at the next quote of the same kind,
        // or at the end of the pattern when none follows. An empty pair yields no token, because
        // closeLiteral drops an empty literal.
        if (c == '\'' || c == '"') {
            closeLiteral();
            size_t end = pattern.find(c, i + 1);
            if (end == std::string_view::npos) end = pattern.size();
            literal.assign(pattern.substr(i + 1, end - i - 1));
            closeLiteral();
            i = end + 1;
            continue;
        }
        bool found = false;
        // Example: DD.MM.YYYY gives DD, ".", MM, ".", YYYY. Letters that spell an element anywhere
        // become one, so Hours yields H, a literal "our", then S.
        for (size_t length = kLongestElement; length > 0 && !found; --length) {
            if (i + length > pattern.size()) continue;
            std::string_view written = pattern.substr(i, length);
            for (const TElementName& element : kElements) {
                if (SameAscii(element.Name, written)) {
                    closeLiteral();
                    // The element is kept as written, because ParseText steps over its length when
                    // the text does not match.
                    tokens_.push_back({element.Type, std::string(written)});
                    i += length;
                    found = true;
                    break;
                }
            }
        }
        if (!found) literal += pattern[i++];
    }
    closeLiteral();
}

std::string TDateFormater::FormatValue(TDateTime value) const {
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    int year, month, day;
    DecodeDayNumber(stamp.Date, year, month, day);
    // stamp.Time is milliseconds since midnight; the milliseconds themselves are never written.
    int hour = stamp.Time / 3600000;
    int minute = stamp.Time / 60000 % 60;
    int second = stamp.Time / 1000 % 60;
    const TDateNames& names = DateNames();

    std::string out;
    for (const TDateFormatToken& token : tokens_) {
        switch (token.DateFormatType) {
        case dftYYYY:
        case dftYEAR:
            out += Padded(year, 4);
            break;
        case dftYY:
            // Only the last two digits: 2024 gives 24, 2005 gives 05.
            out += Padded(year % 100, 2);
            break;
        case dftQ:
            out += std::to_string((month - 1) / 3 + 1);
            break;
        case dftMONTH:
            // Month names are indexed from zero, so month 1 is entry 0; day names are indexed by
            // DayOfWeek - 1, with Sunday first.
            out += names.LongMonthNames[static_cast<size_t>(month - 1)];
            break;
        case dftMON:
            out += names.ShortMonthNames[static_cast<size_t>(month - 1)];
            break;
        case dftMM:
            out += Padded(month, 2);
            break;
        case dftM:
            out += std::to_string(month);
            break;
        case dftRM:
            out += kRomanMonths[static_cast<size_t>(month - 1)];
            break;
        case dftDDD:
            out += names.ShortDayNames[static_cast<size_t>(DayOfWeek(stamp.Date) - 1)];
            break;
        case dftDD:
            out += Padded(day, 2);
            break;
        case dftDAY:
            out += names.LongDayNames[static_cast<size_t>(DayOfWeek(stamp.Date) - 1)];
            break;
        case dftDY:
            out += std::to_string(DayOfYear(year, month, day));
            break;
        case dftDW:
            out += std::to_string(IsoDayOfWeek(stamp.Date));
            break;
        case dftD:
            out += std::to_string(day);
            break;
        case dftHH12:
        case dftHH:
            // The 12-hour forms use hour % 12, so midnight and noon both give 00 (or 0 for the
            // short forms), while AMPM tells them apart.
            out += Padded(hour % 12, 2);
            break;
        case dftHH24:
            out += Padded(hour, 2);
            break;
        case dftH12:
        case dftH:
            out += std::to_string(hour % 12);
            break;
        case dftH24:
            out += std::to_string(hour);
            break;
        case dftNN:
            out += Padded(minute, 2);
            break;
        case dftN:
            out += std::to_string(minute);
            break;
        case dftSS:
            out += Padded(second, 2);
            break;
        case dftS:
            out += std::to_string(second);
            break;
        case dftAMPM:
            out += hour > 11 ? "PM" : "AM";
            break;
        case dftLiteral:
            out += token.Text;
            break;
        default:
            throw EZDBException("Unknown DateFormatType", kUnknownDateFormatType);
        }
    }
    return out;
}

TDateTime TDateFormater::ParseText(std::string_view text) const {
    TTextReader reader(text);
    const TDateNames& names = DateNames();
    // A field the pattern lacks stays 0, and the date is encoded only when year, month and day are
    // all non-zero.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    for (const TDateFormatToken& token : tokens_) {
        switch (token.DateFormatType) {
        case dftYYYY:
        case dftYEAR:
            year = Number(reader.Take(4));
            break;
        case dftYY: {
            int n = Number(reader.Take(2));
            // Two-digit years pivot at 30: 29 reads as 2029 and 30 as 1930.
            year = n < 30 ? 2000 + n : 1900 + n;
            break;
        }
        case dftQ:
            // A quarter becomes its first month: 2 gives 3 * 2 - 2 = 4, April.
            month = 3 * Number(reader.Take(1)) - 2;
            break;
        case dftMM:
            month = Number(reader.Take(2));
            break;
        case dftM:
            month = Number(reader.TakeOneOrTwo());
            break;
        case dftDD:
            day = Number(reader.Take(2));
            break;
        case dftD:
            day = Number(reader.TakeOneOrTwo());
            break;
        case dftHH24:
            hour = Number(reader.Take(2));
            break;
        case dftHH12:
        case dftHH:
        case dftH24:
            hour = Number(reader.TakeOneOrTwo());
            break;
        case dftNN:
            minute = Number(reader.Take(2));
            break;
        case dftN:
            minute = Number(reader.TakeOneOrTwo());
            break;
        case dftSS:
            second = Number(reader.Take(2));
            break;
        case dftS:
            second = Number(reader.TakeOneOrTwo());
            break;
        case dftAMPM: {
            // Two characters are read, although the element is written AMPM. PM adds 12 to the
            // hour read so far, so the hour token must come first; a later hour token overwrites
            // the sum.
            std::string_view word = reader.Take(2);
            if (SameAscii(word, "PM"))
                hour += 12;
            else if (!SameAscii(word, "AM"))
                throw EZDBException(kAmPmExpected, "AM/PM word expected, but '%s' found", {word});
            break;
        }
        case dftMONTH:
        case dftMON:
        case dftRM: {
            // The month by its name or Roman number when the text has one; any other text is
            // stepped over like a literal.
            int index = token.DateFormatType == dftMONTH ? reader.TakeName(names.LongMonthNames)
                        : token.DateFormatType == dftMON ? reader.TakeName(names.ShortMonthNames)
                                                         : reader.TakeName(kRomanMonths);
            if (index >= 0)
                month = index + 1;
            else
                reader.Skip(token.Text.size());
            break;
        }
        case dftDDD:
        case dftDAY:
            // A day name says nothing the date does not: step over the name the text has.
            if (reader.TakeName(token.DateFormatType == dftDAY ? names.LongDayNames
                                                               : names.ShortDayNames) < 0)
                reader.Skip(token.Text.size());
            break;
        case dftDY:
        case dftDW: {
            // Day of the year or of the week: step over its digits (1-3 or 1).
            size_t digits = reader.DigitsAhead(token.DateFormatType == dftDY ? 3 : 1);
            reader.Skip(digits > 0 ? digits : token.Text.size());
            break;
        }
        case dftH12:
        case dftH:
            // The hour without leading zero, as formatted; other text is stepped over.
            if (reader.DigitsAhead(1) > 0)
                hour = Number(reader.TakeOneOrTwo());
            else
                reader.Skip(token.Text.size());
            break;
        case dftLiteral:
            reader.Skip(token.Text.size());
            break;
        default:
            throw EZDBException("Unknown DateFormatType", kUnknownDateFormatType);
        }
    }

    // Without a full date the day number stays DateDelta, so a time-only pattern gives that day
    // with the time that was read.
    TTimeStamp stamp{DateDelta, 0};
    if (year != 0 && month != 0 && day != 0 && !TryEncodeDayNumber(year, month, day, stamp.Date))
        ConvertError("Invalid argument to date encode");
    TDateTime time;
    // Only whether the call succeeds matters here; its result in time is not used.
    if (!TryEncodeTime(hour, minute, second, 0, time))
        ConvertError("Invalid argument to time encode");
    stamp.Time = ((hour * 60 + minute) * 60 + second) * 1000;
    // Composed from day and milliseconds: before 1899-12-30 the fraction still counts forward
    // from midnight, which adding the two numbers would get wrong.
    return TimeStampToDateTime(stamp);
}

int32_t TDateFormater::GetWidth() const {
    // Each element has a fixed width in characters. A year and RM take 4, since the longest
    // numeral VIII has four letters. MONTH takes 9, DAY 12, MON and DDD 3, Q 1, and every other
    // element 2. Literals add their character count, so DD.MM.YYYY gives 10.
    int32_t width = 0;
    for (const TDateFormatToken& token : tokens_) {
        switch (token.DateFormatType) {
        case dftYYYY:
        case dftYEAR:
        case dftRM:
            width += 4;
            break;
        case dftQ:
            width += 1;
            break;
        case dftMONTH:
            width += 9;
            break;
        case dftMON:
        case dftDDD:
            width += 3;
            break;
        case dftDAY:
            width += 12;
            break;
        case dftLiteral:
            width += CharacterCount(token.Text);
            break;
        default:
            width += 2;
            break;
        }
    }
    return width;
}

uint8_t TDateFormater::GetResultType() const {
    // A pattern with both kinds of element, or with neither (only literals), gives bftDateTime.
    bool date = false, time = false;
    for (const TDateFormatToken& token : tokens_) {
        date = date || IsDateElement(token.DateFormatType);
        time = time || IsTimeElement(token.DateFormatType);
    }
    if (date && !time) return bftDate;
    if (time && !date) return bftTime;
    return bftDateTime;
}
