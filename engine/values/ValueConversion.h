#pragma once
// Conversion of value data between base types, and the texts held by text values.
#include "engine/values/ZDBVariant.h"

#include <cstdint>
#include <string>

// Converts non-NULL data of type source to type target (an empty text result is a NULL value
// of the target type). A conversion that fails raises "Cannot cast from '%s' to '%s'" (30051);
// a pair without a conversion the same message with 30052. Narrowing that would change the
// number (300 into SHORTINT, 1e300 into SINGLE) fails instead of wrapping.
TZDBVariant ConvertValueData(uint8_t source, const uint8_t* data, int32_t size, uint8_t target);

[[noreturn]] void ThrowCastError(int32_t nativeCode, uint8_t source, uint8_t target);

// The text of text-like data (CHAR, STRING, WIDECHAR, WIDESTRING, MEMO, WIDEMEMO; BLOB read as
// text): single-byte texts up to their terminator, as code-page bytes or as UTF-16.
std::string TextAsAnsi(uint8_t type, const uint8_t* data, int32_t size);
std::u16string TextAsWide(uint8_t type, const uint8_t* data, int32_t size);

// A value of a text-like type holding the text (NULL when the text is empty).
TZDBVariant MakeAnsiText(uint8_t type, std::string_view ansi);
TZDBVariant MakeWideText(uint8_t type, std::u16string_view wide);
