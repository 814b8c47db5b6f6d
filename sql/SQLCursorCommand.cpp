/*
 * Parses ORDER BY lists for row-delivering statements and runs those statements. Execute rebuilds
 * the operator tree from BuildOperatorTree, points it at an INTO target when one was given, opens
 * it under read locks on its leaf tables, and then decides whether the result may be edited.
 * GetResultTable and GetResultCursor read from the kept root, so they return null until an
 * execution has built one. ApplyOrderBy and ColumnNumber turn parsed sort items into the
 * semicolon-separated column lists that the root's SetOrderBy takes.
 */
#include "sql/SQLCursorCommand.h"

#include "engine/base/ZDBException.h"

#include "client/Table.h"
#include "sql/Lexer.h"
#include "sql/SQLQueryContext.h"
#include "sql/TableReadLocks.h"
#include "sql/operators/AO.h"
#include "sql/operators/AOTable.h"
#include <algorithm>
#include <climits>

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
    // The first item reports a missing sort specification with 30190, and every later item with
    // 30191.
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
            // For "t.c" the first name moves into TableName and the second becomes the column.
            item.TableName = std::move(item.ColumnName);
            item.ColumnName = NameOf(GetCurrentToken());
            NextToken();
        }
        // Without DESC or ASC the item stays ascending.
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

TZDBSQLCursorCommand::TZDBSQLCursorCommand(TZDBLexer& lexer, IZDBSQLQueryContext* query)
    : TZDBSQLCommand(lexer, query) {}

TZDBSQLCursorCommand::~TZDBSQLCursorCommand() = default;

void TZDBSQLCursorCommand::FreeTree() {
    root_.reset();
}

TZDBAOContext TZDBSQLCursorCommand::OperatorContext() const {
    TZDBAOContext context;
    if (Query()) {
        context.SessionName = Query()->SessionName();
        context.DatabaseName = Query()->DatabaseName();
        context.InMemory = Query()->InMemory();
    }
    return context;
}

void TZDBSQLCursorCommand::Execute(bool materialize, TZDBAO* outerOperator, TZDBCursor* outerCursor,
                                   bool& readOnly, bool requestLive) {
    rowsAffected_ = 0;
    // The previous tree is freed before the new one is built, so two trees are never alive at
    // once.
    root_.reset();
    root_ = BuildOperatorTree(requestLive, materialize, outerOperator, outerCursor);
    if (Into.Given())
        root_->SetIntoTarget(Into.TableName,
                             Into.DatabaseName.empty() && Query() ? Query()->DatabaseName()
                                                                  : Into.DatabaseName,
                             Into.InMemory);
    OpenLocked(materialize, outerOperator, outerCursor);
    // The result is editable only when live data was requested and the tree is either a single
    // leaf or fills an INTO table. For example, requestLive false always gives readOnly true.
    readOnly = !(requestLive && (root_->IsLeaf() || Into.Given()));
    if (TZDBTable* table = root_->ResultTable()) table->SetReadOnly(readOnly);
}

void TZDBSQLCursorCommand::OpenLocked(bool materialize, TZDBAO* outerOperator,
                                      TZDBCursor* outerCursor) {
    std::vector<TZDBAOTable*> leaves;
    // The locks cover only the leaf tables, gathered before opening, and are released with code
    // 20227 once Open returns.
    root_->CollectLeaves(leaves);
    std::vector<TZDBTable*> tables;
    for (TZDBAOTable* leaf : leaves)
        tables.push_back(leaf->ResultTable());
    TZDBTableReadLocks locks(tables);
    locks.Acquire();
    root_->Open(materialize, outerOperator, outerCursor);
    locks.Release(20227);
}

TZDBCursor* TZDBSQLCursorCommand::GetResultCursor() {
    TZDBTable* table = GetResultTable();
    return table ? table->Cursor() : nullptr;
}

TZDBTable* TZDBSQLCursorCommand::GetResultTable() {
    return root_ ? root_->ResultTable() : nullptr;
}

size_t TZDBSQLCursorCommand::ColumnNumber(const TZDBSortSpecification& item, size_t count) {
    const bool number = item.TableName.empty() && !item.ColumnName.empty() &&
                        std::all_of(item.ColumnName.begin(), item.ColumnName.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    if (!number) return 0;
    // A number of more than nine digits is treated as out of range without calling stoll, so the
    // conversion cannot overflow; it is reported as INT32_MAX. "0" and numbers above count fail
    // with the same error.
    const int64_t n = item.ColumnName.size() > 9 ? -1 : std::stoll(item.ColumnName);
    if (n < 1 || n > static_cast<int64_t>(count))
        throw EZDBException(30199, "Invalid field number in ORDER BY clause: %d",
                            {n < 0 ? INT32_MAX : n});
    return static_cast<size_t>(n);
}

void TZDBSQLCursorCommand::ApplyOrderBy(TZDBAO& root,
                                        const std::vector<TZDBSortSpecification>& items) {
    if (items.empty()) return;
    std::string names, descNames;
    const std::vector<int32_t> visible = root.VisibleColumns();
    for (const TZDBSortSpecification& item : items) {
        int32_t column = -1;
        // A number indexes the visible columns 1-based: with visible [4, 7, 9], "2" selects column
        // 7.
        if (const size_t n = ColumnNumber(item, visible.size())) {
            column = visible[n - 1];
        } else {
            const std::vector<int32_t> found = root.FindColumns(item.ColumnName, item.TableName);
            if (found.empty())
                throw EZDBException(30195, "Column '%s' from ORDER BY clause not found",
                                    {item.TableName.empty()
                                         ? item.ColumnName
                                         : item.TableName + "." + item.ColumnName});
            // When several columns match the name, the first one found is used.
            column = found.front();
        }
        const std::string& name = root.ColumnName(column);
        // Example: items "2 DESC" and "Name" over columns named A, B, C and Name give names
        // "B;Name" and descNames "B".
        names += (names.empty() ? "" : ";") + name;
        if (item.Descending) descNames += (descNames.empty() ? "" : ";") + name;
    }
    root.SetOrderBy(names, descNames, "");
}
