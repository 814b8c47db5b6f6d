#pragma once
// The locale's date, time, number and currency formats, as the class library keeps them.
//
// Date and time formats use the class library's tokens: d dd (day), m mm (month), yy yyyy
// (year), h hh (hour), n nn (minute), s ss (second), z zzz (millisecond), ampm, quoted literal
// text, and "/" and ":" for the date and time separators. Texts are UTF-8.
//
// For Czech (and for an unset, "C" or "POSIX" locale) the settings are those Windows gives the
// Czech locale; other locales take theirs from ICU.
#include <string>

struct TFormatSettings {
    std::string DateSeparator = ".";
    std::string TimeSeparator = ":";
    std::string ShortDateFormat = "d/m/yyyy";
    std::string LongTimeFormat = "h:nn:ss";
    std::string ShortTimeFormat = "h:nn";
    std::string TimeAMString = "dop.";
    std::string TimePMString = "odp.";
    std::string DecimalSeparator = ",";
    std::string ThousandSeparator = "\u00a0";
    std::string CurrencyString = "K\u010d";
    int CurrencyFormat = 3; // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 8;  // the class library's 0..15 negative patterns; 8 is "-1 $"
    int CurrencyDecimals = 2;
    int TwoDigitYearCenturyWindow = 50;

    static TFormatSettings Czech();
    // The settings of an ICU locale id ("cs_CZ", "en_US", ...).
    static TFormatSettings ForLocale(const std::string& localeId);
};

// The settings of the user's locale (rebuilt when the user locale changes).
const TFormatSettings& FormatSettings();
