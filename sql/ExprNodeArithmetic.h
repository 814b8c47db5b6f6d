#pragma once
// TZDBExprNodeArithmetic: "+" (over any number of operands), negation, "*", "/" through the
// value arithmetic (type promotion, overflow errors), and the math functions ABS to SQRT.
#include "sql/ExprNode.h"

// ROUND's modes, in the order of their reserved words HALFEVEN .. RNDUP.
enum TZDBRoundMode : uint8_t {
    rmHalfEven,
    rmHalfPos,
    rmHalfNeg,
    rmHalfDown,
    rmHalfUp,
    rmRndNeg,
    rmRndPos,
    rmRndDown,
    rmRndUp,
};

class TZDBExprNodeArithmetic : public TZDBExprNode {
public:
    explicit TZDBExprNodeArithmetic(uint8_t op) : TZDBExprNode(op) {}

    TZDBVariant& GetValue() override;
    uint8_t GetDataType() override;

    uint8_t RoundMode = rmHalfEven;

private:
    void MathFunction();
    void Round();
};

// value rounded to a whole number by the mode.
long double RoundByMode(long double value, uint8_t mode);
