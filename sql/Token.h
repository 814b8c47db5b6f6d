#pragma once
// TToken and TSQLCommand: what the lexer hands to the statement parsers. A token is a small value
// copied freely between the lexer and its users; a parameter token's value is shared by those
// copies and never changed after the lexer bound it.
#include "sql/ReservedWords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TZDBVariant;

enum TTokenType : uint8_t {
    tktNone = 0,             // no token (past the end of a statement)
    tktString = 1,           // unquoted word, operator, backquoted identifier
    tktQuotedString = 2,     // text between apostrophes or double quotes: a string literal
    tktBracketedString = 3,  // text in square brackets: a quoted identifier
    tktInt = 4,              // number without point and exponent
    tktFloat = 5,            // number with "." or "E"
    tktReservedWord = 6,     // unquoted word of the reserved-word list, or a backquoted one
    tktParameter = 7,        // ":name", ":'quoted name'", "?"
    tktLeftParenthesis = 8,  // "("
    tktRightParenthesis = 9, // ")"
    tktComma = 10,           // ","
    tktDot = 11,             // "." that is not part of a number
};

struct TToken {
    TTokenType TokenType = tktNone;
    int16_t ReservedWord = rwNone;
    // Quoted tokens hold their content without the quotes; parameters hold their name.
    std::string Text;
    // For tktParameter: the lexer's own copy of the parameter's value; empty otherwise.
    std::shared_ptr<const TZDBVariant> ParamValue;
    // Position of the token's first character, both counted from 1.
    int32_t LineNum = 0;
    int32_t ColumnNum = 0;
};

// One statement of the text: its tokens and the parsers' cursor into them.
struct TSQLCommand {
    std::vector<TToken> Tokens;
    int32_t Position = 0;

    int32_t TokenCount() const { return static_cast<int32_t>(Tokens.size()); }
};
