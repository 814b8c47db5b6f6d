#pragma once
// Dates and times as text in the locale's formats (the class library's routines).
// All texts are UTF-8.
#include "platform/text/DateTime.h"
#include "platform/text/FormatSettings.h"

#include <string>
#include <string_view>

// Formats with the tokens described in FormatSettings.h; any other character is copied.
std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& settings = FormatSettings());

std::string DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
std::string TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
// The short date, then a blank and the long time unless the time is exactly midnight.
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());

// Parsing in the order of the short date format (day, month and year; or two numbers in the
// current year), with the date separator; the time as hours[:minutes[:seconds[.ms]]] with the
// time separator and an optional AM/PM mark. Blanks around the parts are allowed; the whole
// text must be used.
bool TryStrToDate(std::string_view text, TDateTime& value,
                  const TFormatSettings& settings = FormatSettings());
bool TryStrToTime(std::string_view text, TDateTime& value,
                  const TFormatSettings& settings = FormatSettings());
bool TryStrToDateTime(std::string_view text, TDateTime& value,
                      const TFormatSettings& settings = FormatSettings());
