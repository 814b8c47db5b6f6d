#pragma once
// TZDBSQLCursorCommand: a statement that delivers rows (a SELECT or a query expression). Execute
// builds the operator tree, read-locks the tables of its leaves while the tree opens (and
// materializes), and keeps the root, whose table holds the result, until the next execution or
// the command's end.
#include "sql/SQLCommand.h"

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
    using TZDBSQLCommand::TZDBSQLCommand;
    ~TZDBSQLCursorCommand() override;

    void Execute(bool materialize, TZDBAO* outerOperator, TZDBCursor* outerCursor, bool& readOnly,
                 bool requestLive) override;
    TZDBCursor* GetResultCursor() override;
    TZDBTable* GetResultTable() override;

    TZDBIntoTarget Into;
    std::vector<TZDBSortSpecification> OrderBy;

protected:
    // ORDER BY sort-item { "," sort-item } when the command stands on ORDER.
    void ParseOrderBy();
    // Gives the ORDER BY list to the root: numbers select output columns, names are looked up
    // among the columns and their aliases.
    void ApplyOrderBy(TZDBAO& root) const;
};
