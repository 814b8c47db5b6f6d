#include "sql/SQLCursorCommand.h"

#include "engine/base/ZDBException.h"
#include "sql/Lexer.h"

void TZDBSQLCursorCommand::ParseOrderBy() {
    if (!IsWord(rwORDER)) return;
    NextToken();
    if (!IsWord(rwBY)) FailExpected(30188, "BY");
    NextToken();
    // A column: a word, quoted string, bracketed name, number, reserved word or parameter.
    auto isColumn = [](const TToken& token) {
        return IsBareWord(token) || token.TokenType == tktQuotedString ||
               token.TokenType == tktBracketedString || token.TokenType == tktInt ||
               token.TokenType == tktReservedWord || token.TokenType == tktParameter;
    };
    for (int32_t code = 30190;; code = 30191) {
        if (AtEnd())
            Fail(code, "Sort specification expected, but '%s' found at line %d, column %d");
        if (!isColumn(GetCurrentToken()))
            Fail(30187, "Field name expected, but '%s' found at line %d, column %d");
        TZDBSortSpecification item;
        item.ColumnName = NameOf(GetCurrentToken());
        NextToken();
        if (GetCurrentToken().TokenType == tktDot) {
            NextToken();
            if (AtEnd()) FailEnd(30189);
            if (!isColumn(GetCurrentToken()))
                Fail(30189, "Field name expected, but '%s' found at line %d, column %d");
            item.TableName = std::move(item.ColumnName);
            item.ColumnName = NameOf(GetCurrentToken());
            NextToken();
        }
        if (IsWord(rwDESC)) {
            item.Descending = true;
            NextToken();
        } else if (IsWord(rwASC)) {
            NextToken();
        }
        OrderBy.push_back(std::move(item));
        if (GetCurrentToken().TokenType != tktComma) return;
        NextToken();
    }
}

TZDBSQLCursorCommand::~TZDBSQLCursorCommand() = default;

void TZDBSQLCursorCommand::Execute(bool, TZDBAO*, TZDBCursor*, bool& readOnly, bool) {
    readOnly = true;
    throw EZDBException("Queries cannot run yet", 20248);
}

TZDBCursor* TZDBSQLCursorCommand::GetResultCursor() {
    return nullptr;
}

TZDBTable* TZDBSQLCursorCommand::GetResultTable() {
    return nullptr;
}

void TZDBSQLCursorCommand::ApplyOrderBy(TZDBAO&) const {}
