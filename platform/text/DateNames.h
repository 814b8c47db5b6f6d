#pragma once
// The locale's month and day names, as the class library keeps them: long and short forms, in
// the nominative (stand-alone) case the locale shows in lists ("leden", not "ledna"). Texts are
// UTF-8.
#include <array>
#include <string>

struct TDateNames {
    std::array<std::string, 12> LongMonthNames; // [0] = January
    std::array<std::string, 12> ShortMonthNames;
    std::array<std::string, 7> LongDayNames; // [0] = Sunday, as DayOfWeek - 1
    std::array<std::string, 7> ShortDayNames;

    // The names of an ICU locale id ("cs_CZ", "en_US", ...); English when ICU cannot give them.
    static TDateNames ForLocale(const std::string& localeId);
};

// The names of the user's locale (rebuilt when the user locale changes).
const TDateNames& DateNames();
