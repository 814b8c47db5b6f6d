/*
 * Implements the token-level helpers shared by every statement parser: moving through the lexer's
 * tokens via a local copy of the current token, raising parse errors that carry that token's text
 * and position, and reading names, name lists and aliases. TNesting keeps a per-thread depth
 * counter that Create holds around each Parse, so statement parsers nested in one another on the
 * same thread share one limit.
 */
#include "sql/SQLCommand.h"

#include "engine/base/ZDBException.h"
#include "engine/values/ZDBVariant.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CodePage.h"
#include "sql/Lexer.h"

#include <algorithm>
#include <cctype>

TZDBSQLCommand::TZDBSQLCommand(TZDBLexer& lexer, IZDBSQLQueryContext* query)
    : lexer_(lexer), query_(query) {
    // The command starts on whatever token the lexer currently stands on, without advancing.
    lexer_.GetCurrentToken(token_);
}

TZDBSQLCommand::~TZDBSQLCommand() = default;

namespace {

// Deep enough for any real query; shallow enough that nested expression parsers cannot
// exhaust the stack.
constexpr int32_t MaxNesting = 16;
// The counter is per thread, so parses running in different threads count their depths
// independently.
thread_local int32_t nesting = 0;

} // namespace

TZDBSQLCommand::TNesting::TNesting(const TZDBSQLCommand& command) {
    // The check comes before the increment. When the constructor throws, no destructor runs, so
    // the counter stays balanced.
    if (nesting >= MaxNesting) {
        const TToken& token = command.GetCurrentToken();
        throw EZDBException(30070, "Query is nested too deeply at line %d, column %d",
                            {token.LineNum, token.ColumnNum});
    }
    ++nesting;
}

TZDBSQLCommand::TNesting::~TNesting() {
    --nesting;
}

bool TZDBSQLCommand::NextToken() {
    return lexer_.GetNextToken(token_);
}

void TZDBSQLCommand::SyncToken() {
    lexer_.GetCurrentToken(token_);
}

bool TZDBSQLCommand::IsWord(int16_t reservedWord) const {
    return TZDBLexer::IsReservedWord(token_, reservedWord);
}

void TZDBSQLCommand::Fail(int32_t code, const char* message) const {
    throw EZDBException(code, message, {token_.Text, token_.LineNum, token_.ColumnNum});
}

void TZDBSQLCommand::FailExpected(int32_t code, const char* expected) const {
    // At the end there is no token text to quote, so the end-of-command message takes precedence;
    // FailEnd always throws.
    if (AtEnd()) FailEnd(code);
    throw EZDBException(code, "Token '%s' expected, but '%s' found at line %d, column %d",
                        {expected, token_.Text, token_.LineNum, token_.ColumnNum});
}

void TZDBSQLCommand::FailEnd(int32_t code) const {
    throw EZDBException(code, "Unexpected end of SQL command found at line %d, column %d",
                        {token_.LineNum, token_.ColumnNum});
}

void TZDBSQLCommand::ExpectNextToken(std::initializer_list<TTokenType> kinds, int32_t code,
                                     const char* message) {
    if (!NextToken()) FailEnd(code);
    if (std::find(kinds.begin(), kinds.end(), token_.TokenType) == kinds.end()) Fail(code, message);
}

std::string TZDBSQLCommand::NameOf(const TToken& token) {
    // A parameter with a null value names nothing and yields an empty string.
    if (token.TokenType == tktParameter && token.ParamValue)
        return token.ParamValue->IsNull() ? std::string() : token.ParamValue->AsString();
    return token.Text;
}

bool TZDBSQLCommand::SameName(std::string_view a, std::string_view b) {
    try {
        // When the case-insensitive comparison rejects the bytes, the names are compared byte for
        // byte instead.
        return AnsiSameText(a, b);
    } catch (const ECodePageError&) {
        return a == b;
    }
}

bool TZDBSQLCommand::IsBareWord(const TToken& token) {
    if (token.TokenType != tktString || token.Text.empty()) return false;
    // Operators are words too ("+", "<="); a name starts with a letter, "_" or a non-ASCII
    // character.
    const unsigned char first = static_cast<unsigned char>(token.Text[0]);
    return std::isalpha(first) || first == '_' || first >= 0x80;
}

std::vector<std::string> TZDBSQLCommand::ParseNameList(int32_t code) {
    std::vector<std::string> names;
    for (;;) {
        if (token_.TokenType != tktString && token_.TokenType != tktQuotedString &&
            token_.TokenType != tktBracketedString)
            Fail(code, "Field name expected, but expression '%s...' found at line %d, column %d");
        names.push_back(token_.Text);
        NextToken();
        // A comma must be followed by another name: for "a, b," the check runs on the token after
        // the last comma and fails there.
        if (token_.TokenType != tktComma) return names;
        NextToken();
    }
}

std::string TZDBSQLCommand::ParseAlias(int32_t code, bool bareQuoted) {
    if (IsWord(rwAS)) {
        if (!NextToken()) FailEnd(code);
        if (token_.TokenType != tktString && token_.TokenType != tktQuotedString &&
            token_.TokenType != tktBracketedString && token_.TokenType != tktParameter)
            Fail(code, "Field pseudonym expected, but '%s' found at line %d, column %d");
    } else if (!IsBareWord(token_) && token_.TokenType != tktBracketedString &&
               token_.TokenType != tktParameter &&
               !(bareQuoted && token_.TokenType == tktQuotedString)) {
        return {};
    }
    std::string alias = NameOf(token_);
    NextToken();
    return alias;
}
