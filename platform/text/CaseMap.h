#pragma once
// Case mapping in the user's locale (LOWER and UPPER of SQL, case-insensitive name matching).
// Texts are UTF-8 or UTF-16; the Ansi* forms take and return UTF-8.
#include <string>
#include <string_view>

std::string AnsiUpperCase(std::string_view utf8);
std::string AnsiLowerCase(std::string_view utf8);
std::u16string WideUpperCase(std::u16string_view wide);
std::u16string WideLowerCase(std::u16string_view wide);

// Equal after upper-casing both in the user's locale (names of tables, fields, parameters).
bool AnsiSameText(std::string_view a, std::string_view b);
