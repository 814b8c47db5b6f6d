#pragma once
// TSQLScanner: the single pass of the lexer over one SQL text. It reads the text one character at
// a time, splits it into statements at ";", into tokens at white space, comments and delimiters,
// binds parameters, and checks each statement's parentheses and quotes when the statement ends.
// Every error is an EZDBException naming the line and column (both from 1) where it was found.
//
// Lines advance at line feeds; a carriage return takes no column. The text is UTF-8 and a column
// is one character: continuation bytes of a multi-byte character take no column (a stray one,
// after an ASCII byte, takes one, so no two tokens ever share a position).
#include "sql/Token.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class TZDBSQLParams;

class TSQLScanner {
public:
    TSQLScanner(std::string_view text, const TZDBSQLParams* params);

    // The statements of the text; empty statements (";;", a trailing ";") are left out.
    std::vector<TSQLCommand> Scan();

private:
    struct TTextPos {
        int32_t Line = 0;
        int32_t Column = 0;
    };

    char At(size_t index) const { return index < text_.size() ? text_[index] : '\0'; }
    TTextPos Here() const { return {line_, column_}; }
    TToken& OpenToken() { return commands_.back().Tokens.back(); }
    // Moves past the current character, counting lines and columns.
    void Step();

    bool StartsNewToken(char c);
    void AppendToOpenToken(char c);
    void StartToken(char c);
    void ReadQuoted(TTokenType type, size_t openLength, char close, bool backquoted);
    void CompleteAtOnce(TTokenType type, size_t length);
    void EndToken();
    void BindNamedParameter(TToken& token);
    void BindPositionalParameter(TToken& token);
    void EndStatement();
    void SkipLineComment();
    void SkipBlockComment();

    std::string_view text_;
    const TZDBSQLParams* params_;
    std::vector<TSQLCommand> commands_;

    size_t pos_ = 0;
    int32_t line_ = 1;
    int32_t column_ = 1;
    bool tokenOpen_ = false;
    bool statementOpen_ = false;
    bool openTokenBackquoted_ = false;
    int32_t depth_ = 0;
    TTextPos lastLeftParenthesis_;
    TTextPos lastRightParenthesis_;
    TTextPos lastQuoteStart_;
    bool quoteUnterminated_ = false;
    int32_t positionalCount_ = 0; // "?" parameters so far, across statements
};
