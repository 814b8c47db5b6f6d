#pragma once
// TZDBSQLCommand: the base of every statement command. A command walks the tokens of its own
// statement in the processor's lexer through a copy of the current token, parses them when it is
// created (Create), and runs them with Execute. It owns what it parses (expressions, operator
// trees); the lexer and the query context belong to the processor.
//
// Parse errors name the token they stopped at, with its line and column; past the end of the
// statement the last token's position is kept, so "end of command" points at the last word read.
#include "sql/Token.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TZDBLexer;
class TZDBCursor;
class TZDBTable;
class TZDBAO;
class IZDBSQLQueryContext;

class TZDBSQLCommand {
public:
    TZDBSQLCommand(TZDBLexer& lexer, IZDBSQLQueryContext* query);
    virtual ~TZDBSQLCommand();
    TZDBSQLCommand(const TZDBSQLCommand&) = delete;
    TZDBSQLCommand& operator=(const TZDBSQLCommand&) = delete;

    // Creates a command of class T over the lexer's current statement and parses it.
    template <typename T, typename... TArgs>
    static std::unique_ptr<T> Create(TZDBLexer& lexer, IZDBSQLQueryContext* query,
                                     TArgs&&... args) {
        auto command = std::make_unique<T>(lexer, query, std::forward<TArgs>(args)...);
        TNesting nesting(*command);
        command->Parse();
        return command;
    }

    // Counts the nesting of statements and parenthesised parts being parsed in this thread
    // (each nested SELECT starts an expression parser of its own, which bounds only its own
    // depth): too deep raises "Query is nested too deeply at line %d, column %d" (30070).
    class TNesting {
    public:
        explicit TNesting(const TZDBSQLCommand& command);
        ~TNesting();
        TNesting(const TNesting&) = delete;
        TNesting& operator=(const TNesting&) = delete;
    };

    // Slots, in this order.
    // 0. Parses the statement's tokens, leaving the lexer on the first token after it.
    virtual void Parse() = 0;
    // 1. Runs the statement. readOnly receives whether its result may not be edited.
    virtual void Execute(bool materialize, TZDBAO* outerOperator, TZDBCursor* outerCursor,
                         bool& readOnly, bool requestLive) = 0;
    // 2-3. The cursor holding the statement's result rows and the table component behind it;
    // none for statements that deliver no rows.
    virtual TZDBCursor* GetResultCursor() { return nullptr; }
    virtual TZDBTable* GetResultTable() { return nullptr; }

    int32_t RowsAffected() const { return rowsAffected_; }
    IZDBSQLQueryContext* Query() const { return query_; }
    TZDBLexer& Lexer() const { return lexer_; }

    // The token the command stands on (kind tktNone past the end of the statement).
    const TToken& GetCurrentToken() const { return token_; }
    // Moves on; false past the end.
    bool NextToken();
    // Re-reads the lexer's current token (after a nested parser moved the lexer).
    void SyncToken();

protected:
    // Moves on and checks the token's kind: none raises "Unexpected end of SQL command found at
    // line %d, column %d", another kind raises message (a "%s ... line %d, column %d" format)
    // with the token's text; both with code.
    void ExpectNextToken(std::initializer_list<TTokenType> kinds, int32_t code,
                         const char* message);
    // Names separated by commas from the current token on, each a word, quoted string or
    // bracketed name; anything else raises "Field name expected, but expression '%s...' found
    // at line %d, column %d". Leaves the command on the token after the last name.
    std::vector<std::string> ParseNameList(int32_t code);
    // At the current token: AS name, or a bare word, bracketed name or parameter (and a quoted
    // string when bareQuoted). Returns the alias (empty when there is none) and leaves the
    // command after it. AS followed by anything else raises "Field pseudonym expected, but '%s'
    // found at line %d, column %d".
    std::string ParseAlias(int32_t code, bool bareQuoted = false);

    bool IsWord(int16_t reservedWord) const;
    bool AtEnd() const { return token_.TokenType == tktNone; }
    // Raises message (a format of "%s", line and column) with the current token.
    [[noreturn]] void Fail(int32_t code, const char* message) const;
    // "Token '%s' expected, but '%s' found at line %d, column %d".
    [[noreturn]] void FailExpected(int32_t code, const char* expected) const;
    // "Unexpected end of SQL command found at line %d, column %d".
    [[noreturn]] void FailEnd(int32_t code) const;
    // A name token's text; a parameter gives its value as text.
    static std::string NameOf(const TToken& token);
    // An unquoted word that is not an operator.
    static bool IsBareWord(const TToken& token);
    // Names match regardless of case; a name that is not valid UTF-8 (the text may hold any
    // bytes) matches only itself.
    static bool SameName(std::string_view a, std::string_view b);

    int32_t rowsAffected_ = 0;

private:
    TZDBLexer& lexer_;
    IZDBSQLQueryContext* query_;
    TToken token_;
};
