/*
 * Evaluates arithmetic operators and math functions, writing each result into the node's value_
 * and returning it. GetValue handles "+", negation, "*" and "/" through the variant's own
 * arithmetic, which keeps the operands' type rules. Every other operator goes to MathFunction,
 * which hands ROUND to Round. GetDataType reports the type these paths produce: INTEGER for CEIL,
 * FLOOR, RAND, SIGN and one-argument ROUND, the base node's type for operators that keep the
 * operand's type, and FLOAT for the rest. RoundByMode is a free function so other code can use the
 * same rounding.
 */
#include "sql/ExprNodeArithmetic.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

// Raised only for a non-NULL argument that is not numeric; NULL arguments give NULL results
// instead.
[[noreturn]] void NotNumeric(uint8_t op) {
    throw EZDBException(30132, "Not numeric argument in numeric operator '%s'",
                        {ExprOperatorName(op)});
}

// The negated range test also rejects NaN, because every comparison with NaN is false. For
// example, 2147483648.0 fails the upper bound and raises 30125, while 2147483647.9 passes and the
// cast truncates it to 2147483647.
int32_t CheckedInteger(long double value, uint8_t op) {
    if (!(value >= std::numeric_limits<int32_t>::min() &&
          value <= std::numeric_limits<int32_t>::max()))
        throw EZDBException(30125, "Numeric overflow in operator '%s'", {ExprOperatorName(op)});
    return static_cast<int32_t>(value);
}

// One generator per thread, seeded once from random_device on its first use in that thread, so
// threads never share generator state.
std::mt19937& RandomSource() {
    thread_local std::mt19937 source{std::random_device{}()};
    return source;
}

} // namespace

// Directed modes return at once. Half modes decide by the fraction above the floor and only differ
// on an exact tie of 0.5. Trace for -2.5: down is -3, up is -2, fraction 0.5. HalfDown gives -2
// (toward zero), HalfUp gives -3, HalfPos gives -2, HalfNeg gives -3, and half-even gives -2.
long double RoundByMode(long double value, uint8_t mode) {
    const long double down = std::floor(value), up = std::ceil(value);
    const long double fraction = value - down;
    switch (mode) {
    case rmRndNeg:
        return down;
    case rmRndPos:
        return up;
    // RndDown moves toward zero and RndUp away from it: -1.2 gives -1 and -2, while 1.2 gives 1
    // and 2.
    case rmRndDown:
        return std::trunc(value);
    case rmRndUp:
        return value < 0 ? down : up;
    default:
        break;
    }
    // The fraction is measured from the floor for negatives too: -1.3 has floor -2 and fraction
    // 0.7, so it rounds to -1.
    if (fraction < 0.5L) return down;
    if (fraction > 0.5L) return up;
    switch (mode) {
    case rmHalfPos:
        return up;
    case rmHalfNeg:
        return down;
    case rmHalfDown:
        return value < 0 ? up : down;
    case rmHalfUp:
        return value < 0 ? down : up;
    default: // half to even
        // The even neighbour is the one whose fmod by 2 is zero: 2.5 gives 2; -2.5 has down -3
        // (fmod -1), so up (-2) is chosen.
        return std::fmod(down, 2.0L) == 0 ? down : up;
    }
}

TZDBVariant& TZDBExprNodeArithmetic::GetValue() {
    switch (Operator) {
    case eoAdd:
        // The first operand is copied into value_, then each later one is added left to right, so
        // "+" takes any number of operands without changing the children's own values.
        value_.Assign(Child(0).GetValue());
        for (int32_t i = 1; i < ChildCount(); ++i)
            value_.Add(Child(i).GetValue());
        return value_;
    case eoNegate:
        value_.Assign(Child(0).GetValue());
        value_.Negate();
        return value_;
    case eoMultiply:
        value_.Assign(Child(0).GetValue());
        value_.Multiply(Child(1).GetValue());
        return value_;
    case eoDivide:
        value_.Assign(Child(0).GetValue());
        value_.Divide(Child(1).GetValue());
        return value_;
    default:
        MathFunction();
        return value_;
    }
}

// With a second argument, x is scaled by 10^places, rounded by RoundMode, scaled back and stored
// as a double. For example, ROUND(2.345, 2) with RndDown gives 234.5, then 234, then 2.34.
// Negative places round to tens or more: ROUND(1250, -2) with half-even gives 12.5, then 12, then
// 1200.
void TZDBExprNodeArithmetic::Round() {
    const TZDBVariant& argument = Child(0).GetValue();
    if (argument.IsNull()) {
        // The NULL result takes the type GetDataType reports for this number of arguments.
        value_.Clear(ChildCount() == 1 ? bftInteger : bftFloat);
        return;
    }
    const long double x = argument.AsExtended();
    if (ChildCount() == 1) {
        // The one-argument form always uses half-even, whatever RoundMode holds: ROUND(2.5) is 2
        // and ROUND(3.5) is 4.
        SetInteger(CheckedInteger(RoundByMode(x, rmHalfEven), Operator));
        return;
    }
    const TZDBVariant& places = Child(1).GetValue();
    if (places.IsNull()) {
        value_.Clear(bftFloat);
        return;
    }
    const long double scale = std::pow(10.0L, static_cast<long double>(places.AsInteger()));
    const double rounded = static_cast<double>(RoundByMode(x * scale, RoundMode) / scale);
    SetScalar(bftFloat, &rounded, sizeof rounded);
}

void TZDBExprNodeArithmetic::MathFunction() {
    if (Operator == eoRound) return Round();
    const TZDBVariant& argument = Child(0).GetValue();
    // The type check only applies to non-NULL arguments; a NULL then yields NULL of the function's
    // result type.
    if (!argument.IsNull() && !argument.IsNumeric()) NotNumeric(Operator);
    if (argument.IsNull()) {
        value_.Clear(AdvancedToBaseType(GetDataType()));
        return;
    }
    const long double x = argument.AsExtended();
    auto setFloat = [this](long double result) {
        const double stored = static_cast<double>(result);
        SetScalar(bftFloat, &stored, sizeof stored);
    };
    switch (Operator) {
    case eoAbs:
        // ABS and SQR go through the variant's arithmetic, so an integer argument stays an
        // integer. ABS negates only values below zero.
        value_.Assign(argument);
        if (x < 0) value_.Negate();
        return;
    case eoSqr:
        value_.Assign(argument);
        value_.Multiply(argument);
        return;
    case eoSign:
        return SetInteger(x < 0 ? -1 : x > 0 ? 1 : 0);
    case eoCeil:
        return SetInteger(CheckedInteger(std::ceil(x), Operator));
    case eoFloor:
        return SetInteger(CheckedInteger(std::floor(x), Operator));
    case eoRand: {
        // RAND(n) gives a uniform integer from 0 to n-1. n is truncated first, so RAND(0.5)
        // becomes 0. The n <= 0 guard is needed because the distribution needs a lower bound no
        // greater than the upper; such n gives 0.
        const int32_t n = CheckedInteger(x, Operator);
        if (n <= 0) return SetInteger(0);
        return SetInteger(std::uniform_int_distribution<int32_t>(0, n - 1)(RandomSource()));
    }
    // Computed in long double, then narrowed to double by setFloat. Out-of-domain input follows
    // <cmath>; for example, SQRT(-1) yields NaN rather than an error.
    case eoAcos:
        return setFloat(std::acos(x));
    case eoAsin:
        return setFloat(std::asin(x));
    case eoAtan:
        return setFloat(std::atan(x));
    case eoCos:
        return setFloat(std::cos(x));
    case eoExp:
        return setFloat(std::exp(x));
    case eoLog:
        return setFloat(std::log(x));
    case eoSin:
        return setFloat(std::sin(x));
    case eoSqrt:
        return setFloat(std::sqrt(x));
    case eoPower: {
        const TZDBVariant& exponent = Child(1).GetValue();
        // A NULL exponent gives NULL FLOAT before the type check, so only a non-NULL, non-numeric
        // exponent raises 30132.
        if (exponent.IsNull()) return value_.Clear(bftFloat);
        if (!exponent.IsNumeric()) NotNumeric(Operator);
        return setFloat(std::pow(x, exponent.AsExtended()));
    }
    default:
        throw EZDBException(30285, "Unknown operator: '%s'", {ExprOperatorName(Operator)});
    }
}

// Must stay in step with the types MathFunction and Round produce, including the types of their
// NULL results.
uint8_t TZDBExprNodeArithmetic::GetDataType() {
    switch (Operator) {
    case eoAdd:
    case eoNegate:
    case eoMultiply:
    case eoDivide:
    case eoAbs:
    case eoSqr:
        return TZDBExprNode::GetDataType();
    case eoCeil:
    case eoFloor:
    case eoRand:
    case eoSign:
        return aftInteger;
    case eoRound:
        return ChildCount() == 1 ? aftInteger : aftFloat;
    default:
        return aftFloat;
    }
}
