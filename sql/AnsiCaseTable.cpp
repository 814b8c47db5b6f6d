/*
 * Builds and caches upper and lower case byte tables for the user's locale, and rebuilds them
 * whenever UserLocaleGeneration has moved on.
 */
#include "sql/AnsiCaseTable.h"

#include "platform/text/CaseMap.h"
#include "platform/text/CodePage.h"
#include "platform/text/UserLocale.h"

#include <mutex>
#include <string>

namespace {

// Maps one byte through UTF-8 and the locale's case mapping. The byte is kept when the result is
// not exactly one code-page byte or when either conversion throws.
uint8_t MapByte(uint8_t c, bool upper) {
    const std::string ansi(1, static_cast<char>(c));
    try {
        const std::string utf8 = AnsiToUtf8(ansi);
        const std::string mapped = Utf8ToAnsi(upper ? AnsiUpperCase(utf8) : AnsiLowerCase(utf8));
        return mapped.size() == 1 ? static_cast<uint8_t>(mapped[0]) : c;
    } catch (const ECodePageError&) {
        return c;
    }
}

} // namespace

std::shared_ptr<const TAnsiCaseTable> CurrentAnsiCaseTable() {
    static std::mutex mutex;
    static std::shared_ptr<const TAnsiCaseTable> table;
    static uint64_t generation = 0;
    std::lock_guard<std::mutex> guard(mutex);
    const uint64_t current = UserLocaleGeneration();
    // Under the mutex, the check and the rebuild happen as one step. The new table replaces the
    // pointer, so callers still holding the old shared_ptr keep using it unchanged.
    if (!table || generation != current) {
        auto made = std::make_shared<TAnsiCaseTable>();
        for (int c = 0; c < 256; ++c) {
            made->Upper[static_cast<size_t>(c)] = MapByte(static_cast<uint8_t>(c), true);
            made->Lower[static_cast<size_t>(c)] = MapByte(static_cast<uint8_t>(c), false);
        }
        table = std::move(made);
        generation = current;
    }
    return table;
}
