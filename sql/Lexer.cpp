/*
 * Reads are served from the statements scanned at construction through Current(). Current() gives
 * the selected statement, or null when none is selected or the cursor has run past the last one.
 * Each statement keeps its own Position, so moving between statements does not lose a saved place.
 */
#include "sql/Lexer.h"

#include "sql/SQLScanner.h"

#include <limits>
#include <stdexcept>

TZDBLexer::TZDBLexer() = default;

TZDBLexer::TZDBLexer(std::string_view sql, const TZDBSQLParams* params)
    : sql_(sql), params_(params), commands_(TSQLScanner(sql_, params).Scan()) {}

bool TZDBLexer::NextCommand() {
    // current_ starts at -1, so the first call selects statement 0. Past the end it stops at
    // CommandCount, where Current() is null and every later call returns false.
    if (current_ < CommandCount()) ++current_;
    return current_ < CommandCount();
}

TSQLCommand* TZDBLexer::Current() {
    return current_ >= 0 && current_ < CommandCount() ? &commands_[static_cast<size_t>(current_)]
                                                      : nullptr;
}

const TSQLCommand* TZDBLexer::Current() const {
    return const_cast<TZDBLexer*>(this)->Current();
}

const TSQLCommand& TZDBLexer::Commands(int32_t index) const {
    if (index < 0 || index >= CommandCount()) throw std::out_of_range("TZDBLexer::Commands");
    return commands_[static_cast<size_t>(index)];
}

bool TZDBLexer::TokenAt(int32_t index, TToken& token) const {
    const TSQLCommand* command = Current();
    if (!command || index < 0 || index >= command->TokenCount()) return false;
    token = command->Tokens[static_cast<size_t>(index)];
    return true;
}

bool TZDBLexer::GetCurrentToken(TToken& token) const {
    if (TokenAt(GetPosition(), token)) return true;
    token.TokenType = tktNone;
    return false;
}

bool TZDBLexer::LookAhead(TToken& token) const {
    if (TokenAt(GetPosition() + 1, token)) return true;
    token.TokenType = tktNone;
    token.Text.clear();
    return false;
}

bool TZDBLexer::GetNextToken(TToken& token) {
    bool found = LookAhead(token);
    TSQLCommand* command = Current();
    // The step happens even when no next token exists, so the position may go one past the end. It
    // is capped so that it cannot overflow.
    if (command && command->Position < std::numeric_limits<int32_t>::max()) ++command->Position;
    return found;
}

int32_t TZDBLexer::GetPosition() const {
    const TSQLCommand* command = Current();
    return command ? command->Position : 0;
}

bool TZDBLexer::SetPosition(int32_t index) {
    TSQLCommand* command = Current();
    if (!command) return false;
    command->Position = index;
    // The index is stored even when it is out of range; the result only reports whether it names a
    // token.
    return index >= 0 && index < command->TokenCount();
}

bool TZDBLexer::SetPosition(int32_t index, TToken& token) {
    SetPosition(index);
    return GetCurrentToken(token);
}

void TZDBLexer::AddCommand() {
    commands_.emplace_back();
    current_ = CommandCount() - 1;
}

void TZDBLexer::AddToken(const TToken& token) {
    // A new statement is appended and made current here too when NextCommand has run past the last
    // statement.
    if (!Current()) AddCommand();
    Current()->Tokens.push_back(token);
}

bool TZDBLexer::IsReservedWord(const TToken& token, int16_t word) {
    return token.TokenType == tktReservedWord && (word == rwAny || token.ReservedWord == word);
}
