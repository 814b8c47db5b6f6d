#include "platform/text/CaseMap.h"

#include "platform/text/CodePage.h"
#include "platform/text/UserLocale.h"

#include <unicode/ustring.h>

namespace {

using TCaseFunction = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::u16string MapCase(std::u16string_view text, TCaseFunction map) {
    if (text.empty()) return {};
    std::string locale = UserLocaleName();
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

bool AnsiSameText(std::string_view a, std::string_view b) {
    return a == b || WideUpperCase(Utf8ToWide(a)) == WideUpperCase(Utf8ToWide(b));
}
