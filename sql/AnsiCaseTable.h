#pragma once
// The locale's case mapping of single-byte (Windows-1250) characters as two byte tables, made
// once per locale, so UPPER and LOWER of stored text map byte by byte. A character whose other
// case is not one code-page character (or more than one character) stays as it is, as the
// system's own byte-wise mapping leaves it.
#include <array>
#include <cstdint>
#include <memory>

struct TAnsiCaseTable {
    std::array<uint8_t, 256> Upper;
    std::array<uint8_t, 256> Lower;
};

// The tables of the user's current locale.
std::shared_ptr<const TAnsiCaseTable> CurrentAnsiCaseTable();
