#pragma once
// TZDBSQLUnion: a query expression: one SELECT, or SELECTs combined by UNION, EXCEPT (MINUS) and
// INTERSECT, left to right with INTERSECT binding tighter, with an optional ORDER BY that sorts
// the whole result. An ORDER BY written after the last SELECT of a combination sorts the
// combined rows, as in standard SQL.
#include "sql/SQLCursorCommand.h"

#include <memory>
#include <string>
#include <vector>

class TZDBSQLSelect;
class IZDBExprQuery;

enum TZDBQueryExprKind : uint8_t { qekSelect = 0, qekUnion = 1, qekExcept = 2, qekIntersect = 3 };

// A parsed query expression.
struct TZDBQueryExprNode {
    TZDBQueryExprNode();
    ~TZDBQueryExprNode();

    TZDBQueryExprKind Kind = qekSelect;
    std::unique_ptr<TZDBQueryExprNode> Left;
    std::unique_ptr<TZDBQueryExprNode> Right;
    std::unique_ptr<TZDBSQLSelect> Select;
    bool All = false;
    bool Corresponding = false;
    std::vector<std::string> CorrespondingNames;
};

class TZDBSQLUnion : public TZDBSQLCursorCommand {
public:
    // outer: the query whose expression holds this one as a subquery or derived table (null
    // for a statement).
    TZDBSQLUnion(TZDBLexer& lexer, IZDBSQLQueryContext* query, IZDBExprQuery* outer = nullptr);
    ~TZDBSQLUnion() override;

    void Parse() override;
    std::unique_ptr<TZDBAO> BuildOperatorTree(bool requestLive, bool materialize,
                                              TZDBAO* outerOperator,
                                              TZDBCursor* outerCursor) override;

    const TZDBQueryExprNode& Expression() const { return *tree_; }
    // The only SELECT, or null for a combination.
    TZDBSQLSelect* SingleSelect() const;

private:
    std::unique_ptr<TZDBQueryExprNode> QueryExpression();
    std::unique_ptr<TZDBQueryExprNode> QueryTerm();
    std::unique_ptr<TZDBQueryExprNode> QueryPrimary();
    // [ALL] [CORRESPONDING [BY "(" names ")"]] after a combining word.
    void ParseCombination(TZDBQueryExprNode& node);
    std::unique_ptr<TZDBAO> BuildNode(TZDBQueryExprNode& node, bool materialize,
                                      TZDBAO* outerOperator, TZDBCursor* outerCursor);

    IZDBExprQuery* outer_;
    std::unique_ptr<TZDBQueryExprNode> tree_;
};
