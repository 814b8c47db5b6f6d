/*
 * Case-folds UTF-8 names through ICU's case folding; SameName skips the folding when the two
 * spellings are already byte-equal.
 */
#include "platform/ini/NameFold.h"

#include <unicode/unistr.h>

std::string FoldName(std::string_view name) {
    std::string folded;
    icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))
        .foldCase()
        .toUTF8String(folded);
    return folded;
}

bool SameName(std::string_view a, std::string_view b) {
    return a == b || FoldName(a) == FoldName(b);
}
