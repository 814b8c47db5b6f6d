/*
 * Implements the processor's execution loop, statement dispatch and the local processor's command
 * creation. Execute builds a new lexer from the text and parameters, then for each statement the
 * lexer yields, Dispatch picks a statement kind from its first one or two tokens, NewCommand
 * creates and parses the command, and the command runs at once. TZDBLocalSQLProcessor accepts only
 * queries: every other kind raises 30155 naming the statement, and a query must use up all of its
 * statement's tokens.
 */
#include "sql/SQLProcessor.h"

#include "engine/base/ZDBException.h"
#include "sql/Lexer.h"
#include "sql/SQLCommand.h"
#include "sql/SQLQueryContext.h"
#include "sql/SQLUnion.h"

namespace {

const char* const SQLTokenExpected = "SQL token expected, but '%s' found at line %d, column %d";

// The token's text, line and column fill the message's three placeholders; [[noreturn]] lets
// Dispatch's cases end in it without a return.
[[noreturn]] void FailToken(const TToken& token, int32_t code, const char* message) {
    throw EZDBException(code, message, {token.Text, token.LineNum, token.ColumnNum});
}

// The word after CREATE, DROP, ALTER or RENAME (the lexer stays on the first token).
TToken NextWord(TZDBLexer& lexer, const TToken& first, int32_t endCode) {
    // endCode gives each keyword its own end-of-text code: CREATE 30148, DROP 30150, ALTER 30152,
    // RENAME 30353.
    TToken next;
    if (!lexer.LookAhead(next))
        throw EZDBException(endCode, "Unexpected end of SQL command found at line %d, column %d",
                            {first.LineNum, first.ColumnNum});
    return next;
}

const char* StatementName(TZDBStatementKind kind) {
    switch (kind) {
    case TZDBStatementKind::Query:
        return "SELECT";
    case TZDBStatementKind::Insert:
        return "INSERT";
    case TZDBStatementKind::Update:
        return "UPDATE";
    case TZDBStatementKind::Delete:
        return "DELETE";
    case TZDBStatementKind::CreateTable:
        return "CREATE TABLE";
    case TZDBStatementKind::CreateIndex:
        return "CREATE INDEX";
    case TZDBStatementKind::DropTable:
        return "DROP TABLE";
    case TZDBStatementKind::DropIndex:
        return "DROP INDEX";
    case TZDBStatementKind::AlterTable:
        return "ALTER TABLE";
    case TZDBStatementKind::RenameTable:
        return "RENAME TABLE";
    case TZDBStatementKind::TruncateTable:
        return "TRUNCATE";
    case TZDBStatementKind::StartTransaction:
        return "START TRANSACTION";
    case TZDBStatementKind::Commit:
        return "COMMIT";
    case TZDBStatementKind::Rollback:
        return "ROLLBACK";
    }
    // Reached only for a value outside the enumerators, since each enumerator returns above.
    return "?";
}

} // namespace

TZDBSQLProcessor::TZDBSQLProcessor(IZDBSQLQueryContext* query) : query_(query) {}

TZDBSQLProcessor::~TZDBSQLProcessor() {
    // The command's tree reads the lexer's tokens: free it first.
    command_.reset();
}

TZDBTable* TZDBSQLProcessor::ResultTable() const {
    return command_ ? command_->GetResultTable() : nullptr;
}

TZDBCursor* TZDBSQLProcessor::Execute() {
    // The total restarts on every execution and then sums over all statements of the text.
    rowsAffected_ = 0;
    // The previous command goes before the lexer it reads, then the new lexer is made from the
    // current text and parameters.
    command_.reset();
    lexer_.reset();
    lexer_ = std::make_unique<TZDBLexer>(sqlText_, &params_);
    // A text that yields no statement at all is rejected before anything runs.
    if (lexer_->CommandCount() == 0) throw EZDBException("Blank SQL command", 30145);
    const bool requestLive = query_ && query_->RequestLive();
    while (lexer_->NextCommand()) {
        // Only one command lives at a time, so after the loop command_ is the last statement's.
        command_.reset();
        command_ = NewCommand(Dispatch(*lexer_), *lexer_);
        // The command may clear readOnly; only the last statement's value is kept.
        bool readOnly = true;
        command_->Execute(true, nullptr, nullptr, readOnly, requestLive);
        readOnly_ = readOnly;
        // For example, an INSERT of 3 rows followed by an UPDATE of 2 leaves RowsAffected at 5.
        rowsAffected_ += command_->RowsAffected();
    }
    return command_ ? command_->GetResultCursor() : nullptr;
}

TZDBStatementKind TZDBSQLProcessor::Dispatch(TZDBLexer& lexer) {
    TToken first;
    if (!lexer.GetCurrentToken(first)) throw EZDBException("Blank SQL command", 30146);
    // A statement opening with "(" is a parenthesized query expression.
    if (first.TokenType == tktLeftParenthesis) return TZDBStatementKind::Query;
    // A backquoted reserved word arrives with rwNone, so a statement starting with a quoted
    // keyword is rejected here instead of being dispatched.
    if (first.TokenType != tktReservedWord || first.ReservedWord == rwNone)
        FailToken(first, 30154, SQLTokenExpected);
    switch (first.ReservedWord) {
    case rwSELECT:
        return TZDBStatementKind::Query;
    case rwINSERT:
        return TZDBStatementKind::Insert;
    case rwUPDATE:
        return TZDBStatementKind::Update;
    case rwDELETE:
        return TZDBStatementKind::Delete;
    case rwTRUNCATE:
        return TZDBStatementKind::TruncateTable;
    case rwSTART:
        return TZDBStatementKind::StartTransaction;
    case rwCOMMIT:
        return TZDBStatementKind::Commit;
    case rwROLLBACK:
        return TZDBStatementKind::Rollback;
    case rwCREATE: {
        const TToken next = NextWord(lexer, first, 30148);
        if (TZDBLexer::IsReservedWord(next, rwTABLE)) return TZDBStatementKind::CreateTable;
        // UNIQUE also starts an index, as in CREATE UNIQUE INDEX.
        if (TZDBLexer::IsReservedWord(next, rwUNIQUE) || TZDBLexer::IsReservedWord(next, rwINDEX))
            return TZDBStatementKind::CreateIndex;
        // FailToken never returns, so control cannot fall into the DROP case.
        FailToken(next, 30147,
                  "Object type keyword expected, but '%s' found at line %d, column %d");
    }
    case rwDROP: {
        const TToken next = NextWord(lexer, first, 30150);
        if (TZDBLexer::IsReservedWord(next, rwTABLE)) return TZDBStatementKind::DropTable;
        if (TZDBLexer::IsReservedWord(next, rwINDEX)) return TZDBStatementKind::DropIndex;
        FailToken(next, 30149,
                  "Object type keyword expected, but '%s' found at line %d, column %d");
    }
    case rwALTER: {
        const TToken next = NextWord(lexer, first, 30152);
        if (TZDBLexer::IsReservedWord(next, rwTABLE)) return TZDBStatementKind::AlterTable;
        FailToken(next, 30151,
                  "Object type keyword expected, but '%s' found at line %d, column %d");
    }
    case rwRENAME: {
        // RENAME [TABLE] x TO y: the command skips TABLE.
        NextWord(lexer, first, 30353);
        return TZDBStatementKind::RenameTable;
    }
    default:
        // Any other reserved word, such as FROM at the start of a statement, raises 30153.
        FailToken(first, 30153, SQLTokenExpected);
    }
}

std::unique_ptr<TZDBSQLCommand> TZDBLocalSQLProcessor::ParseStatement(TZDBLexer& lexer,
                                                                      IZDBSQLQueryContext* query) {
    return CreateCommand(Dispatch(lexer), lexer, query);
}

std::unique_ptr<TZDBSQLCommand> TZDBLocalSQLProcessor::CreateCommand(TZDBStatementKind kind,
                                                                     TZDBLexer& lexer,
                                                                     IZDBSQLQueryContext* query) {
    if (kind != TZDBStatementKind::Query) {
        TToken first;
        // Dispatch only looks ahead, so the current token is still the statement's first and
        // locates the error.
        lexer.GetCurrentToken(first);
        throw EZDBException(30155,
                            "%s statements are not supported by this engine version at line %d, "
                            "column %d",
                            {StatementName(kind), first.LineNum, first.ColumnNum});
    }
    std::unique_ptr<TZDBSQLCommand> command = TZDBSQLCommand::Create<TZDBSQLUnion>(lexer, query);
    const TToken& rest = command->GetCurrentToken();
    // Any token left after the query was parsed raises 20260 at that token.
    if (rest.TokenType != tktNone)
        throw EZDBException(20260,
                            "End of SQL command expected, but '%s' found at line %d, column %d",
                            {rest.Text, rest.LineNum, rest.ColumnNum});
    return command;
}

std::unique_ptr<TZDBSQLCommand> TZDBLocalSQLProcessor::NewCommand(TZDBStatementKind kind,
                                                                  TZDBLexer& lexer) {
    // Commands of this processor read session and database names from the processor's own context.
    return CreateCommand(kind, lexer, Query());
}
