#pragma once
// TZDBExprNodeComparison: "=", "<>", ">", "<", ">=", "<=" of two operands, or of an operand and
// the rows of a subquery (ALL, ANY, SOME). The value is LOGICAL, never NULL.
//
// Null modes: strict (any NULL operand makes every operator false) or not strict (a NULL left
// operand counts as less, a NULL right one as greater, two NULLs as equal).
#include "sql/ExprNode.h"

enum TZDBQuantifier : uint8_t { zqNone = 0, zqAll = 1, zqAny = 2 };

class TZDBExprNodeComparison : public TZDBExprNode {
public:
    TZDBExprNodeComparison(uint8_t op, std::unique_ptr<TZDBExprNode> left,
                           std::unique_ptr<TZDBExprNode> right, bool strictNullCompare,
                           uint8_t quantifier = zqNone);

    // A wide-text constant against a single-byte text field becomes single-byte; a constant
    // against a field is converted to the field's type when that is their common type.
    void Prepare() override;
    TZDBVariant& GetValue() override;
    uint8_t GetDataType() override;

    // Whether a raw comparison result satisfies the operator in this node's null mode.
    bool Satisfies(int compareResult) const;

    bool StrictNullCompare;
    uint8_t Quantifier;
};

// The operator with its operands swapped (a > b is b < a).
uint8_t MirroredComparison(uint8_t op);
