/*
 * Compares names without regard to case by full Unicode case folding after decoding both as UTF-8;
 * byte-identical names match without any conversion.
 */
#include "client/NameCompare.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && a == b) return true;
    icu::UnicodeString ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), a.size()));
    icu::UnicodeString ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), b.size()));
    return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}
