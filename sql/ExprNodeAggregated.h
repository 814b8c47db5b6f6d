#pragma once
// TZDBExprNodeAggregated: SUM, AVG, MIN, MAX, COUNT(x) and COUNT(*), driven by the group
// operator: ResetAggregates at a group's start, Accumulate for each row, then GetValue (which
// may be read more than once). With DISTINCT each distinct value counts once.
#include "sql/ExprNode.h"

#include <vector>

class TZDBExprNodeAggregated : public TZDBExprNode {
public:
    TZDBExprNodeAggregated(uint8_t op, bool distinct) : TZDBExprNode(op), Distinct(distinct) {}

    TZDBVariant& GetValue() override;
    bool HasAggregates() const override { return true; }
    bool IsCountAll() const override { return Operator == eoCountAll; }
    void ResetAggregates() override;
    // "Not numeric argument in numeric operator '%s'" (SUM 30132, AVG 30133).
    void Accumulate() override;
    void SetAggregateCount(int64_t count) override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;

    bool Distinct;

private:
    // False when DISTINCT has seen the value already.
    bool FirstOccurrence(const TZDBVariant& value);

    int64_t count_ = 0;
    long double sum_ = 0;
    TZDBVariant accumulated_;
    std::vector<TZDBVariant> seen_; // sorted, for DISTINCT
};
