#pragma once
// TZDBLexer: one SQL text (statements separated by ";") as statements of tokens, made in a single
// pass when the lexer is created; any error of the text is raised then, so no partial lexer
// exists. Parameters (":name", ":'quoted name'", "?") are bound while scanning: each parameter
// token holds its own copy of the caller's value, so the caller may change or free its list
// afterwards.
//
// The parsers walk one statement at a time with a cursor: NextCommand selects the next statement,
// GetCurrentToken / GetNextToken / LookAhead read it, and GetPosition / SetPosition save and
// restore the position when an alternative of the grammar fails. Reading past the end of a
// statement gives tktNone and keeps the out token's line and column, so a parser can report "end
// of command" at the last token it saw.
#include "sql/Token.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TZDBSQLParams;

class TZDBLexer {
public:
    // A lexer without text and without statements, for statements assembled with AddCommand and
    // AddToken.
    TZDBLexer();
    // Tokenizes sql; params may be null (then any parameter in the text is an error).
    TZDBLexer(std::string_view sql, const TZDBSQLParams* params);

    // Selects the next statement; false when there is none. The first call selects statement 0.
    bool NextCommand();

    // The token at the current position; past the end: false, kind tktNone, rest left as it was.
    bool GetCurrentToken(TToken& token) const;
    // LookAhead, then one step forward: the token returned becomes the current one.
    bool GetNextToken(TToken& token);
    // The token after the current one; none: false, kind tktNone, empty text.
    bool LookAhead(TToken& token) const;

    int32_t GetPosition() const;
    // True when index names a token of the current statement.
    bool SetPosition(int32_t index);
    bool SetPosition(int32_t index, TToken& token);

    // Appends an empty statement and makes it current.
    void AddCommand();
    // Appends a copy of token to the current statement (to a new one when there is none).
    void AddToken(const TToken& token);

    // True when token is the reserved word asked for, or any reserved word for rwAny.
    static bool IsReservedWord(const TToken& token, int16_t word);

    const std::string& SQLText() const { return sql_; }
    const TZDBSQLParams* Params() const { return params_; }
    int32_t CommandCount() const { return static_cast<int32_t>(commands_.size()); }
    const TSQLCommand& Commands(int32_t index) const;
    int32_t CurrentCommand() const { return current_; }

private:
    TSQLCommand* Current();
    const TSQLCommand* Current() const;
    bool TokenAt(int32_t index, TToken& token) const;

    std::string sql_;
    const TZDBSQLParams* params_ = nullptr;
    std::vector<TSQLCommand> commands_;
    int32_t current_ = -1;
};
