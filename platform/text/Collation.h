#pragma once
// Text ordering in the user's locale: the collation SQL comparisons, LIKE, ORDER BY and index
// keys use. Case-sensitive unless asked otherwise (case-insensitive still tells accents apart);
// punctuation, hyphens and blanks sort as ordinary characters, so trailing blanks count.
// Results are -1, 0 or +1.
#include "platform/component/Exception.h"

#include <string_view>

// Raised when no collator can be had for the locale.
class ECollationError : public Exception {
public:
    using Exception::Exception;
};

int CompareWideText(std::u16string_view a, std::u16string_view b, bool ignoreCase);
// Windows-1250 bytes, as stored in single-byte fields.
int CompareAnsiText(std::string_view a, std::string_view b, bool ignoreCase);
int CompareUtf8Text(std::string_view a, std::string_view b, bool ignoreCase);
