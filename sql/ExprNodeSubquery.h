#pragma once
// TZDBExprNodeSubquery: a parenthesised SELECT inside an expression. The SELECT statement
// belongs to the statement layer, which hands the parser an IZDBNestedQueries; the node asks it
// to check the SELECT when the node is built and to run it when the node is evaluated. An
// uncorrelated SELECT runs once and its rows are kept; a correlated one runs for every
// evaluation.
#include "sql/ExprNode.h"

#include <memory>
#include <vector>

class TZDBLexer;

// The rows of one run of a nested SELECT.
class IZDBNestedQueryResult {
public:
    virtual ~IZDBNestedQueryResult() = default;
    virtual int32_t FieldCount() const = 0;
    // Moves to the next row; false after the last.
    virtual bool NextRow() = 0;
    virtual const TZDBVariant& Column(int32_t index) const = 0;
};

// One nested SELECT, as the statement layer parsed it.
class IZDBNestedQuery {
public:
    virtual ~IZDBNestedQuery() = default;
    // True when the SELECT reads columns of the enclosing query.
    virtual bool Correlated() const = 0;
    virtual std::unique_ptr<IZDBNestedQueryResult> Run() = 0;
};

// Parses the SELECT at the lexer's current token and leaves the lexer after it.
class IZDBNestedQueries {
public:
    virtual ~IZDBNestedQueries() = default;
    virtual std::unique_ptr<IZDBNestedQuery> ParseNested(TZDBLexer& lexer) = 0;
};

class TZDBExprNodeSubquery : public TZDBExprNode {
public:
    TZDBExprNodeSubquery(std::unique_ptr<IZDBNestedQuery> query, bool oneColumn, bool oneRow);

    // The first column of the first row; NULL without rows. One column and (when required)
    // one row: "Subquery must have only one result field, but subquery's FieldCount=%d"
    // (20246), "Subquery must have one row, but it contains 0 rows" (20249), "Subquery must
    // have only one row" (20247).
    TZDBVariant& GetValue() override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override { return 0; }

    bool HasRows();
    // Calls test with each row's first column until it returns true; whether one did.
    template <typename TTest> bool AnyRow(TTest test) {
        const std::vector<TZDBVariant>& rows = Rows();
        for (const TZDBVariant& value : rows)
            if (test(value)) return true;
        return false;
    }
    void SetOneColumn(bool value) { oneColumn_ = value; }
    void SetOneRow(bool value) { oneRow_ = value; }

    // The last IN probe and its answer, so that a repeated value is not searched again.
    TZDBVariant LastProbe;
    int LastAnswer = -1;

private:
    const std::vector<TZDBVariant>& Rows();

    std::unique_ptr<IZDBNestedQuery> query_;
    bool oneColumn_;
    bool oneRow_;
    bool fetched_ = false;
    std::vector<TZDBVariant> rows_;
};
