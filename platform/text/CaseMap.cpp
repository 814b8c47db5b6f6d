/*
 * Maps case through ICU's locale-aware u_strToUpper and u_strToLower in the user's locale,
 * converting UTF-8 through UTF-16 for the Ansi forms. Name comparison takes two shortcuts before
 * full mapping: identical bytes, then a plain A to Z fold for ASCII-only names when the locale
 * does not change ASCII casing. That locale check is cached per thread and refreshed when the
 * locale generation changes.
 */
#include "platform/text/CaseMap.h"

#include "platform/text/CodePage.h"
#include "platform/text/UserLocale.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>

namespace {

using TCaseFunction = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::u16string MapCase(std::u16string_view text, TCaseFunction map) {
    // Empty text returns at once, without asking for the locale.
    if (text.empty()) return {};
    std::string locale = UserLocaleName();
    // Eight spare units cover small growth; when ICU reports U_BUFFER_OVERFLOW_ERROR, n is the
    // needed length and the loop retries with exactly that size.
    std::u16string out(text.size() + 8, u'\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = map(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                        reinterpret_cast<const UChar*>(text.data()),
                        static_cast<int32_t>(text.size()), locale.c_str(), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(n), u'\0');
            continue;
        }
        // Any other failure ends the loop with an exception.
        if (U_FAILURE(status)) throw ECodePageError("Text is not valid UTF-16");
        out.resize(static_cast<size_t>(n));
        return out;
    }
}

} // namespace

std::u16string WideUpperCase(std::u16string_view wide) {
    return MapCase(wide, u_strToUpper);
}
std::u16string WideLowerCase(std::u16string_view wide) {
    return MapCase(wide, u_strToLower);
}

std::string AnsiUpperCase(std::string_view utf8) {
    return WideToUtf8(WideUpperCase(Utf8ToWide(utf8)));
}

std::string AnsiLowerCase(std::string_view utf8) {
    return WideToUtf8(WideLowerCase(Utf8ToWide(utf8)));
}

namespace {

bool IsAscii(std::string_view text) {
    for (const unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Whether upper-casing ASCII letters in the user's locale is plain A to Z: not so in Turkish
// and Azeri, where i becomes a dotted capital I.
bool AsciiCaseIsPlain() {
    thread_local uint64_t seen = 0;
    thread_local bool plain = true;
    const uint64_t generation = UserLocaleGeneration();
    if (generation != seen) {
        const std::string locale = UserLocaleName();
        // rfind at position 0 is a prefix test: "tr_TR" and "az" are not plain, while "en_US" is.
        plain = locale.rfind("tr", 0) != 0 && locale.rfind("az", 0) != 0;
        seen = generation;
    }
    return plain;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool AnsiSameText(std::string_view a, std::string_view b) {
    // Identical bytes are equal in any locale, so no conversion is needed.
    if (a == b) return true;
    // Names are nearly always ASCII: compared without converting them (table and field names
    // are looked up many times per statement).
    if (IsAscii(a) && IsAscii(b) && AsciiCaseIsPlain())
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
    // Non-ASCII or locale-sensitive names are compared after full UTF-16 upper-casing, which
    // throws ECodePageError on malformed UTF-8.
    return WideUpperCase(Utf8ToWide(a)) == WideUpperCase(Utf8ToWide(b));
}
