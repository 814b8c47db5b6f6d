#pragma once
// TZDBSQLCursorCommand: a statement that delivers rows (a SELECT or a query expression). Execute
// builds the operator tree, read-locks the tables of its leaves while the tree opens (and
// materializes), and keeps the root, whose table holds the result, until the next execution or
// the command's end.
#include "sql/SQLCommand.h"
#include "sql/operators/AOContext.h"

#include <memory>
#include <string>
#include <vector>

// One item of ORDER BY: a column name or a 1-based column number as text, and its table or
// alias when one was written.
struct TZDBSortSpecification {
    std::string TableName;
    std::string ColumnName;
    bool Descending = false;
};

// The table that SELECT ... INTO fills.
struct TZDBIntoTarget {
    std::string TableName;
    std::string DatabaseName;
    bool InMemory = false;
    bool Immediate = false;

    bool Given() const { return !TableName.empty(); }
};

class TZDBSQLCursorCommand : public TZDBSQLCommand {
public:
    TZDBSQLCursorCommand(TZDBLexer& lexer, IZDBSQLQueryContext* query);
    ~TZDBSQLCursorCommand() override;

    void Execute(bool materialize, TZDBAO* outerOperator, TZDBCursor* outerCursor, bool& readOnly,
                 bool requestLive) override;
    TZDBCursor* GetResultCursor() override;
    TZDBTable* GetResultTable() override;
    // 5. Builds the statement's operator tree, not yet opened. A query expression applies its
    // ORDER BY to the root.
    virtual std::unique_ptr<TZDBAO> BuildOperatorTree(bool requestLive, bool materialize,
                                                      TZDBAO* outerOperator,
                                                      TZDBCursor* outerCursor) = 0;

    // The root of the last execution (null before one).
    TZDBAO* Root() const { return root_.get(); }
    // Frees the last execution's tree and its result tables.
    void FreeTree();

    TZDBIntoTarget Into;
    std::vector<TZDBSortSpecification> OrderBy;

protected:
    // ORDER BY sort-item { "," sort-item } when the command stands on ORDER.
    void ParseOrderBy();
    // Gives an ORDER BY list to the root: numbers select output columns, names are looked up
    // among the columns and their aliases: "Invalid field number in ORDER BY clause: %d"
    // (30199), "Column '%s' from ORDER BY clause not found" (30195).
    static void ApplyOrderBy(TZDBAO& root, const std::vector<TZDBSortSpecification>& items);
    // The 1-based column number an item gives (0 when it is a name): "Invalid field number in
    // ORDER BY clause: %d" (30199) outside 1..count.
    static size_t ColumnNumber(const TZDBSortSpecification& item, size_t count);
    // What the operators need to make result tables for this statement.
    TZDBAOContext OperatorContext() const;

private:
    // Read-locks the tables of the tree's leaves (retrying), opens the tree, and releases the
    // locks on every path.
    void OpenLocked(bool materialize, TZDBAO* outerOperator, TZDBCursor* outerCursor);

    std::unique_ptr<TZDBAO> root_;
};
