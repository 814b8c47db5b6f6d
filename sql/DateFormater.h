#pragma once
// TDateFormater: a date pattern of TODATE and TOSTRING ('YYYY-MM-DD', 'HH24:NN', ...), compiled
// once into elements and literal pieces, then used to format date-times into text and to parse
// text into date-times.
//
// Compiling reads the pattern from the left: text in apostrophes or double quotes is literal;
// elsewhere the longest element name starting at a position is taken (names ignore case, so
// "MONTHS" is MONTH then S); other characters gather into literal pieces.
//
// Parsing walks the elements over the text. Numbers are read in fixed or one-or-two-digit
// widths; a piece that carries nothing the result needs (a literal, a day name) is stepped over.
// Names the locale gives (MONTH, MON) and Roman months (RM) set the month; text that is not
// such a name is stepped over by the element's own length. Bad digits, or a date or time that
// does not exist, raise the class library's conversion messages as engine errors (code 30131).
#include "platform/text/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TDateFormatType : uint8_t {
    dftYYYY = 0,
    dftYY = 1,
    dftYEAR = 2,
    dftQ = 3,
    dftMONTH = 4,
    dftMON = 5,
    dftMM = 6,
    dftM = 7,
    dftRM = 8,
    dftDDD = 9,
    dftDD = 10,
    dftDAY = 11,
    dftDY = 12,
    dftDW = 13,
    dftD = 14,
    dftHH12 = 15,
    dftHH24 = 16,
    dftHH = 17,
    dftH12 = 18,
    dftH24 = 19,
    dftH = 20,
    dftNN = 21,
    dftN = 22,
    dftSS = 23,
    dftS = 24,
    dftAMPM = 25,
    dftLiteral = 26,
};

struct TDateFormatToken {
    uint8_t DateFormatType = dftLiteral;
    // The literal text, or the element's name as the pattern wrote it.
    std::string Text;
};

class TDateFormater {
public:
    explicit TDateFormater(std::string_view pattern);

    // The date-time the text gives; missing date parts give day 0 (a time only).
    TDateTime ParseText(std::string_view text) const;
    std::string FormatValue(TDateTime value) const;
    // Characters a formatted value takes (the size of TOSTRING's result).
    int32_t GetWidth() const;
    // bftDate, bftTime or bftDateTime by the kinds of elements the pattern has.
    uint8_t GetResultType() const;

    const std::vector<TDateFormatToken>& Tokens() const { return tokens_; }

private:
    std::vector<TDateFormatToken> tokens_;
};
