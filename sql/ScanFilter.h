#pragma once
// TZDBScanFilter: an expression as a condition a table scan tests: bound to a cursor's fields,
// it reads each candidate record in place, and names the index conditions its comparisons give.
// RegisterExpressionLayer hands the cursors their compiler of filters and locate keys, and the
// field definitions their factory of default expressions.
#include "engine/tables/ScanExpression.h"
#include "sql/ExprFieldScope.h"
#include "sql/Expression.h"

#include <memory>

class TZDBScanFilter : public IZDBScanExpression {
public:
    explicit TZDBScanFilter(std::unique_ptr<IZDBExprFieldScope> scope);

    bool Evaluate(const uint8_t* record) override;
    bool EvaluateRest(const uint8_t* record, const std::vector<const void*>& answered) override;
    bool DeriveIndexConditions(const TZDBIndexDefs& indexes, int32_t session,
                               std::vector<TZDBScanSearchCondition>& conditions) override;

    TZDBExpression& Expression() { return expression_; }
    const IZDBExprFieldScope& Scope() const { return *scope_; }

private:
    std::unique_ptr<IZDBExprFieldScope> scope_;
    TZDBExpression expression_;
};

// Registers the compilers of this layer with the layers below (idempotent).
void RegisterExpressionLayer();
