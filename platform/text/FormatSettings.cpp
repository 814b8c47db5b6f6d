/*
 * Builds TFormatSettings for an ICU locale and caches the settings for the user's locale.
 * ForLocale returns the structure's defaults for Czech or for an empty locale id. Otherwise it
 * overrides fields from ICU's decimal symbols, from the short date and the medium and short time
 * patterns (translated by FromIcuPattern), and from the AM/PM strings. A part that ICU cannot give
 * leaves its fields at their defaults. FormatSettings rebuilds under a mutex when
 * UserLocaleGeneration changes and keeps earlier settings alive, so returned references stay
 * valid.
 */
#include "platform/text/FormatSettings.h"

#include "platform/text/CodePage.h"
#include "platform/text/UserLocale.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

std::string ToUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// An ICU date or time pattern in the class library's tokens: months become m, minutes n,
// two-digit years four-digit ones (as Windows shows them), the separator "/" or ":", quoted
// text stays quoted, pattern letters we do not show (era, weekday) are dropped.
std::string FromIcuPattern(const icu::UnicodeString& pattern, char separator, bool isTime) {
    // Works on UTF-8 bytes in runs of one repeated character. Example: "d.M.yy" with separator "."
    // gives "d/m/yyyy". Every hour letter becomes h, and "a" becomes "ampm", which switches
    // FormatDateTime to the 12-hour clock. Other letters are dropped; other characters are copied.
    std::string icu = ToUtf8(pattern), out;
    for (size_t i = 0; i < icu.size();) {
        char c = icu[i];
        size_t run = 1;
        while (i + run < icu.size() && icu[i + run] == c)
            ++run;
        switch (c) {
        case 'y':
            out += "yyyy";
            break;
        case 'M':
        case 'L':
            out += run >= 2 ? "mm" : "m";
            break;
        case 'd':
            out += run >= 2 ? "dd" : "d";
            break;
        case 'H':
        case 'h':
        case 'k':
        case 'K':
            out += run >= 2 ? "hh" : "h";
            break;
        case 'm':
            out += run >= 2 ? "nn" : "n";
            break;
        case 's':
            out += run >= 2 ? "ss" : "s";
            break;
        case 'a':
            out += "ampm";
            break;
        case '\'': {
            size_t end = icu.find('\'', i + 1);
            if (end == std::string::npos) end = icu.size();
            // ICU's single-quoted text becomes double-quoted, which FormatDateTime copies without
            // the quotes.
            out += "\"" + icu.substr(i + 1, end - i - 1) + "\"";
            run = end + 1 - i;
            break;
        }
        default:
            if (c == separator)
                out.append(run, isTime ? ':' : '/');
            else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                out.append(icu, i, run);
        }
        i += run;
    }
    return out;
}

// The first character that is not a letter, blank or quote: "HH:mm:ss" gives ':', "M/d/yy" gives
// '/'. The fallback is used when there is none.
char FirstSeparator(const icu::UnicodeString& pattern, char fallback) {
    for (char c : ToUtf8(pattern))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '\'')) return c;
    return fallback;
}

icu::UnicodeString PatternOf(icu::DateFormat* format) {
    icu::UnicodeString pattern;
    // For a format that is not a SimpleDateFormat, the pattern stays empty; FromIcuPattern then
    // yields "", and FirstSeparator returns its fallback.
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format)) simple->toPattern(pattern);
    return pattern;
}

} // namespace

// The defaults of the structure are the Czech settings.
TFormatSettings TFormatSettings::Czech() {
    return TFormatSettings();
}

TFormatSettings TFormatSettings::ForLocale(const std::string& localeId) {
    icu::Locale locale(localeId.c_str());
    // Only the language is compared, so any Czech region gets the defaults.
    if (std::string(locale.getLanguage()) == "cs" || localeId.empty()) return Czech();
    TFormatSettings s;
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        s.DecimalSeparator =
            ToUtf8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        s.ThousandSeparator =
            ToUtf8(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
        s.CurrencyString = ToUtf8(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
    }
    std::unique_ptr<icu::DateFormat> date(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    std::unique_ptr<icu::DateFormat> time(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    std::unique_ptr<icu::DateFormat> shortTime(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    if (date) {
        icu::UnicodeString pattern = PatternOf(date.get());
        char separator = FirstSeparator(pattern, '/');
        s.DateSeparator = std::string(1, separator);
        s.ShortDateFormat = FromIcuPattern(pattern, separator, false);
    }
    if (time) {
        icu::UnicodeString pattern = PatternOf(time.get());
        char separator = FirstSeparator(pattern, ':');
        s.TimeSeparator = std::string(1, separator);
        s.LongTimeFormat = FromIcuPattern(pattern, separator, true);
    }
    if (shortTime)
        s.ShortTimeFormat = FromIcuPattern(PatternOf(shortTime.get()), s.TimeSeparator[0], true);
    // Reset because ICU calls do nothing when handed a status that already records a failure.
    status = U_ZERO_ERROR;
    icu::DateFormatSymbols dateSymbols(locale, status);
    if (U_SUCCESS(status)) {
        int32_t count = 0;
        const icu::UnicodeString* ampm = dateSymbols.getAmPmStrings(count);
        if (count >= 2) {
            s.TimeAMString = ToUtf8(ampm[0]);
            s.TimePMString = ToUtf8(ampm[1]);
        }
    }
    // These two fields are set to the same values for every non-Czech locale.
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 1;
    return s;
}

// The lock is held for every call. Each locale change moves the previous settings into retired,
// where they remain.
const TFormatSettings& FormatSettings() {
    static std::mutex mutex;
    static uint64_t builtFor = 0;
    static std::unique_ptr<TFormatSettings> current;
    // Settings of earlier locales stay alive: callers may still hold references to them.
    static std::vector<std::unique_ptr<TFormatSettings>> retired;
    std::lock_guard<std::mutex> guard(mutex);
    uint64_t generation = UserLocaleGeneration();
    if (!current || builtFor != generation) {
        if (current) retired.push_back(std::move(current));
        current = std::make_unique<TFormatSettings>(TFormatSettings::ForLocale(UserLocaleName()));
        builtFor = generation;
    }
    return *current;
}
