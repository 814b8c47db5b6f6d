#pragma once
// TZDBNestedQueries: the nested SELECTs of one statement's expressions. The expression parser
// hands it the lexer at a SELECT; it parses a query expression there and gives the subquery node
// a handle that runs it. A nested SELECT reads columns of the enclosing query through the
// enclosing tree, which the statement names here (SetOuter) while its tree is built and read.
#include "sql/ExprQuery.h"

class IZDBSQLQueryContext;
class TZDBAO;
class TZDBCursor;

class TZDBNestedQueries : public IZDBExprQuery {
public:
    // outer: the nested queries of the enclosing statement (null at the top).
    TZDBNestedQueries(IZDBSQLQueryContext* query, IZDBExprQuery* outer);

    std::unique_ptr<IZDBNestedQuery> ParseNested(TZDBLexer& lexer) override;
    bool InMemoryTables() const override;
    std::unique_ptr<IZDBLastAutoInc> OpenLastAutoInc(const std::string& table, bool inMemory,
                                                     const std::string& field) override;

    // The enclosing tree whose current row correlated references read.
    void SetOuter(TZDBAO* outerOperator, TZDBCursor* outerCursor) {
        outerOperator_ = outerOperator;
        outerCursor_ = outerCursor;
    }
    TZDBAO* OuterOperator() const { return outerOperator_; }
    TZDBCursor* OuterCursor() const { return outerCursor_; }
    IZDBSQLQueryContext* Query() const { return query_; }

private:
    IZDBSQLQueryContext* query_;
    IZDBExprQuery* outer_;
    TZDBAO* outerOperator_ = nullptr;
    TZDBCursor* outerCursor_ = nullptr;
};
