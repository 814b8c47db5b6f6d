/*
 * Converts between the database code page and UTF-8 or UTF-16, using two lookup tables built once,
 * on first use, from ICU's windows-1250 converter; the UTF-8 and UTF-16 conversions go through
 * ICU's u_strFromUTF8 and u_strToUTF8. The Ansi and UTF-8 pair goes through UTF-16, except that
 * text whose bytes are all below 0x80 is copied as it is. Failures of every kind raise
 * ECodePageError.
 */
#include "platform/text/CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace {

// Both directions as tables, built once from the ICU converter: the hot paths (collation of
// stored keys) then never allocate a converter.
struct TCodePageTables {
    std::array<char16_t, 256> toWide{};
    // One entry per UTF-16 unit, surrogates included: a 64 KiB table, kept only in the single
    // static instance that Tables returns.
    std::array<unsigned char, 65536> fromWide{}; // 0 = not representable (except U+0000)

    TCodePageTables() {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open("windows-1250", &status),
                                                               &ucnv_close);
        if (U_FAILURE(status)) throw ECodePageError("The Windows-1250 converter is not available");
        // With the stop callback, a byte ICU cannot decode fails instead of becoming a substitute
        // character, so the fallback below takes over.
        ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            UChar out[4];
            status = U_ZERO_ERROR;
            int32_t n = ucnv_toUChars(cnv.get(), out, 4, &in, 1, &status);
            // An undecodable byte maps to the unit of the same number, e.g. 0x81 becomes U+0081,
            // so every byte decodes.
            toWide[b] = (U_SUCCESS(status) && n == 1) ? static_cast<char16_t>(out[0])
                                                      : static_cast<char16_t>(b);
        }
        // Filled from 255 down, so when two bytes decode to one unit the lower byte wins; byte 0
        // is skipped and its entry stays 0, which is also how U+0000 maps back.
        for (int b = 255; b >= 1; --b)
            fromWide[toWide[b]] = static_cast<unsigned char>(b);
    }
};

const TCodePageTables& Tables() {
    // Built on the first call; a static local's initialisation is thread-safe, and if the
    // constructor throws it is tried again on the next call.
    static const TCodePageTables tables;
    return tables;
}

[[noreturn]] void Unrepresentable(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    throw ECodePageError(std::string("Character ") + code +
                         " cannot be stored in the Windows-1250 code page");
}

} // namespace

char16_t AnsiCharToWide(unsigned char c) {
    return Tables().toWide[c];
}

std::u16string AnsiToWide(std::string_view ansi) {
    const auto& t = Tables();
    std::u16string out(ansi.size(), u'\0');
    for (size_t i = 0; i < ansi.size(); ++i)
        out[i] = t.toWide[static_cast<unsigned char>(ansi[i])];
    return out;
}

std::string WideToAnsi(std::u16string_view wide) {
    const auto& t = Tables();
    std::string out(wide.size(), '\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        char16_t c = wide[i];
        unsigned char b = t.fromWide[c];
        // A zero byte for a non-zero unit marks the unit as unrepresentable.
        if (b == 0 && c != 0) {
            // A valid surrogate pair is reported as one code point: D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = U+1F600.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                wide[i + 1] <= 0xDFFF)
                Unrepresentable(0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
            Unrepresentable(c);
        }
        out[i] = static_cast<char>(b);
    }
    return out;
}

std::u16string Utf8ToWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    std::u16string out(utf8.size(), u'\0'); // UTF-16 never needs more units than UTF-8 bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                  utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) throw ECodePageError("Text is not valid UTF-8");
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string WideToUtf8(std::u16string_view wide) {
    if (wide.empty()) return {};
    // Most texts are ASCII: each unit is then its own byte.
    if (std::all_of(wide.begin(), wide.end(), [](char16_t c) { return c < 0x80; }))
        return std::string(wide.begin(), wide.end());
    // Each UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair, two units, needs four),
    // so this bound always suffices.
    std::string out(wide.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length,
                reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()),
                &status);
    if (U_FAILURE(status)) throw ECodePageError("Text is not valid UTF-16");
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
    bool ascii = true;
    for (char c : ansi)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Text whose bytes are all below 0x80 is returned unchanged, without a table lookup.
    return ascii ? std::string(ansi) : WideToUtf8(AnsiToWide(ansi));
}

std::string Utf8ToAnsi(std::string_view utf8) {
    bool ascii = true;
    for (char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // All-ASCII text is copied without validation or conversion; any other text must be valid
    // UTF-8 and fully representable in the code page.
    return ascii ? std::string(utf8) : WideToAnsi(Utf8ToWide(utf8));
}
