#pragma once
// Single-byte text of the database (CHAR, STRING, MEMO, table-list names) is Windows-1250; the
// rest of the program works in UTF-8 (and UTF-16 for wide values). These routines are the one
// boundary between them. A character the code page cannot hold is an error, never a silent "?";
// malformed UTF-8 or UTF-16 is an error too.
//
// Every one of the 256 bytes decodes: the five bytes Windows-1250 leaves unassigned (0x81, 0x83,
// 0x88, 0x90, 0x98) map to the C1 controls of the same number, as the system's own conversion
// does, so stored bytes always survive a round trip.
#include "platform/component/Exception.h"

#include <string>
#include <string_view>

class ECodePageError : public Exception {
public:
    using Exception::Exception;
};

std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide); // throws ECodePageError
std::u16string Utf8ToWide(std::string_view utf8); // throws ECodePageError on malformed input
std::string WideToUtf8(std::u16string_view wide); // throws ECodePageError on lone surrogates
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8); // throws ECodePageError

// The UTF-16 unit of one code-page byte (never fails).
char16_t AnsiCharToWide(unsigned char c);
