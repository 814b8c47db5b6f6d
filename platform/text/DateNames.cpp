/*
 * Builds month and weekday names from ICU's stand-alone date symbols as UTF-8, and caches the set
 * for the user's locale. ForLocale falls back to English symbols when the locale's cannot be
 * loaded, and returns empty names if even that fails. DateNames rebuilds the set under a mutex
 * when the locale generation changes and keeps every earlier set, so references it returned stay
 * valid.
 */
#include "platform/text/DateNames.h"

#include "platform/text/UserLocale.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Copies N names starting at ICU index first. If ICU gives fewer than first + N entries, the
// target array is left unchanged. For weekdays, first is 1, so seven names need a count of at
// least 8.
template <size_t N>
void Fill(std::array<std::string, N>& names, const icu::UnicodeString* icuNames, int32_t count,
          int32_t first) {
    if (count < first + static_cast<int32_t>(N)) return;
    for (size_t i = 0; i < N; ++i) {
        // toUTF8String appends, so the string is cleared first.
        names[i].clear();
        icuNames[first + static_cast<int32_t>(i)].toUTF8String(names[i]);
    }
}

} // namespace

TDateNames TDateNames::ForLocale(const std::string& localeId) {
    TDateNames names;
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale(localeId.c_str()), status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        symbols = icu::DateFormatSymbols(icu::Locale::getEnglish(), status);
        if (U_FAILURE(status)) return names;
    }
    using Symbols = icu::DateFormatSymbols;
    // count is an out parameter of each getter and is overwritten by every call below.
    int32_t count = 0;
    const icu::UnicodeString* list = symbols.getMonths(count, Symbols::STANDALONE, Symbols::WIDE);
    Fill(names.LongMonthNames, list, count, 0);
    list = symbols.getMonths(count, Symbols::STANDALONE, Symbols::ABBREVIATED);
    Fill(names.ShortMonthNames, list, count, 0);
    // ICU's weekday arrays are indexed by its calendar constants: 1 = Sunday, index 0 unused.
    list = symbols.getWeekdays(count, Symbols::STANDALONE, Symbols::WIDE);
    Fill(names.LongDayNames, list, count, 1);
    list = symbols.getWeekdays(count, Symbols::STANDALONE, Symbols::ABBREVIATED);
    Fill(names.ShortDayNames, list, count, 1);
    return names;
}

// The lock is taken on every call, including when nothing needs rebuilding. retired grows by one
// entry per locale change.
const TDateNames& DateNames() {
    static std::mutex mutex;
    static uint64_t builtFor = 0;
    static std::unique_ptr<TDateNames> current;
    // Names of earlier locales stay alive: callers may still hold references to them.
    static std::vector<std::unique_ptr<TDateNames>> retired;
    std::lock_guard<std::mutex> guard(mutex);
    uint64_t generation = UserLocaleGeneration();
    if (!current || builtFor != generation) {
        if (current) retired.push_back(std::move(current));
        current = std::make_unique<TDateNames>(TDateNames::ForLocale(UserLocaleName()));
        builtFor = generation;
    }
    return *current;
}
