#pragma once
// TZDBSQLSelect: one SELECT of a query expression: its clauses as parsed, and the operator tree
// built from them (tables and joins, WHERE pushed down, grouping, the select list, ORDER BY,
// TOP). A SELECT is parsed once and may build its tree many times (a correlated subquery builds
// one per evaluation).
#include "platform/component/Component.h"
#include "sql/SQLCursorCommand.h"
#include "sql/SQLNestedQueries.h"
#include "sql/TableReference.h"
#include "sql/operators/SelectListItem.h"

#include <memory>
#include <string>
#include <vector>

class TZDBExpression;

class TZDBSQLSelect : public TZDBSQLCursorCommand {
public:
    TZDBSQLSelect(TZDBLexer& lexer, IZDBSQLQueryContext* query, IZDBExprQuery* outer = nullptr);
    ~TZDBSQLSelect() override;

    void Parse() override;
    std::unique_ptr<TZDBAO> BuildOperatorTree(bool requestLive, bool materialize,
                                              TZDBAO* outerOperator,
                                              TZDBCursor* outerCursor) override;

    bool Distinct = false;
    // TOP count [, first row]; -1 when not given.
    int32_t TopRowCount = -1;
    int32_t TopFirstRow = -1;
    std::vector<TZDBSelectListItem> SelectList;
    bool SelectAll = false;
    std::vector<std::unique_ptr<TZDBTableReference>> From;
    std::unique_ptr<TZDBExpression> Where;
    std::vector<std::string> GroupBy;
    std::unique_ptr<TZDBExpression> Having;

private:
    void ParseTop();
    void ParseSelectList();
    bool ParseSelectItem();
    void NameRepeatedColumns();
    void ParseInto();
    void ParseFrom();
    std::unique_ptr<TZDBTableReference> ParseTableReference(int32_t code);
    std::unique_ptr<TZDBTableReference> ParseTablePrimary(int32_t code);
    void ParseJoins(std::unique_ptr<TZDBTableReference>& reference);
    // [MEMORY] [database "."] table [alias] [PASSWORD "text"] at the current token.
    std::unique_ptr<TZDBTableReference> ParseTable(int32_t code);
    std::unique_ptr<TZDBExpression> ParseCondition();
    // WHERE, HAVING and ON conditions read select-list aliases as the columns they name.
    void ResolveAliases(TZDBExpression* condition) const;
    void ResolveAliases(TZDBTableReference& reference) const;

    // Tree building.
    std::unique_ptr<TZDBAO> BuildReference(TZDBTableReference& reference, bool materialize);
    // The FROM references joined left-deep; "," joins take their equalities out of where.
    std::unique_ptr<TZDBAO> BuildFrom(bool materialize,
                                      std::vector<std::unique_ptr<TZDBExpression>>& where);
    // A connection of its own for a table of another database file; its name.
    std::string OpenDatabase(const TZDBTableReference& reference);
    bool NeedsGrouping() const;
    // Computes the items that GROUP BY names by their alias below the grouping.
    std::unique_ptr<TZDBAO> ComputeGroupedAliases(std::unique_ptr<TZDBAO> input);
    // ORDER BY for a single-table query whose rows are copied: numbers and aliases of the
    // select list turned into the leaf's column names.
    std::vector<TZDBSortSpecification> OrderByOfCopiedLeaf() const;
    // An item computed without aggregates (or a repeated plain column).
    bool HasPlainComputedColumn() const;

    TZDBNestedQueries nested_;
    // Owns the connections of other database files.
    TComponent components_;
};
