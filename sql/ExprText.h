#pragma once
// The text of values as nodes read it, without copies where the bytes allow: single-byte texts
// as views of their bytes, UTF-16 texts copied into a buffer the caller keeps (record fields
// are not aligned for 16-bit reads).
#include "engine/values/ZDBVariant.h"

#include <string>
#include <string_view>

// A single-byte text value's characters (STRING, CHAR up to the terminator; MEMO, BLOB whole).
std::string_view AnsiTextView(const TZDBVariant& value);
// Any text value's characters as UTF-16, into out (its storage reused).
void WideTextOf(const TZDBVariant& value, std::u16string& out);
