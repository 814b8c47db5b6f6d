#pragma once
// Numbers and currency amounts as text (the class library's routines). Texts are UTF-8.
#include "platform/text/FormatSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

// The general format with 15 significant digits: fixed notation while the value has at most 15
// integer digits and is not below 0.00001 in magnitude, else d.dddE[-]x; "NAN", "INF", "-INF".
std::string FloatToStr(long double value, const TFormatSettings& settings = FormatSettings());
// The amount rounded to 1/10000, with at most four decimals and no currency symbol.
std::string CurrToStr(double amount, const TFormatSettings& settings = FormatSettings());

// [blanks][sign]digits[separator digits][(e|E)[sign]digits][blanks] with the given decimal
// separator; false for anything else and for values beyond the range of long double.
bool TryTextToFloat(std::string_view text, std::string_view decimalSeparator, long double& value);
// A currency amount in the locale's format (its decimal separator).
bool TryStrToCurr(std::string_view text, double& amount,
                  const TFormatSettings& settings = FormatSettings());
// [blanks][sign]digits, decimal, within the range of int64.
bool TryStrToInt64(std::string_view text, int64_t& value);
