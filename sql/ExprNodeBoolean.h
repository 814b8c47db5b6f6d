#pragma once
// TZDBExprNodeBoolean: NOT, AND, OR, IN, NOT IN, EXISTS, BETWEEN, NOT BETWEEN, LIKE, NOT LIKE,
// IS NULL, IS NOT NULL, in three-valued logic: the value is LOGICAL or NULL (unknown).
//
// Children: NOT one; AND and OR their operands in order; IN the value, then the list items or
// one subquery; EXISTS its subquery; BETWEEN the value and the two bounds; LIKE the value and
// the pattern; IS [NOT] NULL the value.
#include "sql/ExprNode.h"
#include "sql/LikePattern.h"

#include <string>

class TZDBExprNodeBoolean : public TZDBExprNode {
public:
    explicit TZDBExprNodeBoolean(uint8_t op) : TZDBExprNode(op) {}

    void Prepare() override;
    TZDBVariant& GetValue() override;
    uint8_t GetDataType() override;

    // LIKE's escape character (UTF-8; empty: none).
    std::string Escape;

    // The truth of a condition's value: 1 true, 0 false, -1 unknown (NULL).
    static int Truth(const TZDBVariant& value);

private:
    int Evaluate();
    int EvaluateAnd(bool isAnd);
    int EvaluateIn();
    int EvaluateBetween();
    // "Not string argument in function '%s'" (30120) when value and pattern are not texts.
    int EvaluateLike();

    char16_t escapeChar_ = 0;
    TLikePattern pattern_;
    std::u16string widePattern_;
};
