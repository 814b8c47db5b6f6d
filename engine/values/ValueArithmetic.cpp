// Arithmetic on values, in place on the left operand. Integer results that do not fit the
// result type raise an error instead of wrapping; so do finite float results that overflow.
#include "engine/base/ZDBException.h"
#include "engine/values/ValueBytes.h"
#include "engine/values/ValueConversion.h"
#include "engine/values/ZDBVariant.h"

#include <cfloat>
#include <cmath>

using namespace zdb;

namespace {

enum class TOperator { Add, Multiply, Divide };

const char* Symbol(TOperator op) {
    return op == TOperator::Add ? "+" : op == TOperator::Multiply ? "*" : "/";
}

int32_t NotNumericCode(TOperator op) {
    // Each operator has its own error code for a non-numeric operand; Divide gets the third.
    return op == TOperator::Add ? 30124 : op == TOperator::Multiply ? 30126 : 30127;
}

[[noreturn]] void ThrowOverflow(const char* symbol) {
    throw EZDBException(30125, "Numeric overflow in operator '%s'", {symbol});
}

[[noreturn]] void ThrowDivisionError(const char* platformMessage) {
    throw EZDBException(30128, "Division error: %s", {platformMessage});
}

// The operand as a value of type t (itself when it already is).
TZDBVariant AsType(const TZDBVariant& v, uint8_t t) {
    // An operand that already has type t is copied with Assign instead of going through
    // ConvertValueData, so no conversion error can arise for it.
    if (v.DataType() == t) {
        TZDBVariant same;
        same.Assign(v, false);
        return same;
    }
    return ConvertValueData(v.DataType(), v.Data(), v.Size(), t);
}

int64_t Integer(const TZDBVariant& v) {
    // LOGICAL counts as 0 or 1: any nonzero stored pattern, including -1 for true, becomes 1.
    if (v.DataType() == bftLogical) return LoadLE<int16_t>(v.Data()) != 0;
    return LoadIntegerValue(v.DataType(), v.Data());
}

long double Float(const TZDBVariant& v) {
    // Integer kinds and LOGICAL go through Integer, so LOGICAL true takes part as 1.0; float kinds
    // and CURRENCY are loaded from their stored form.
    if (IsBaseIntegerType(v.DataType()) || v.DataType() == bftLogical)
        return static_cast<long double>(Integer(v));
    return LoadFloatValue(v.DataType(), v.Data());
}

bool IsNumberOperand(uint8_t t) {
    return IsBaseNumericType(t) || t == bftLogical;
}

// The overflow builtins make an overflowing sum or product raise the overflow error instead of
// wrapping; INT64_MAX + 1 throws rather than giving INT64_MIN.
int64_t ApplyInteger(TOperator op, int64_t a, int64_t b) {
    int64_t r = 0;
    switch (op) {
    case TOperator::Add:
        if (__builtin_add_overflow(a, b, &r)) ThrowOverflow("+");
        return r;
    case TOperator::Multiply:
        if (__builtin_mul_overflow(a, b, &r)) ThrowOverflow("*");
        return r;
    case TOperator::Divide:
        if (b == 0) ThrowDivisionError("Division by zero");
        // INT64_MIN / -1 would be 2^63, one past INT64_MAX, which int64_t cannot hold, so it is
        // raised as a division error.
        if (a == INT64_MIN && b == -1) ThrowDivisionError("Integer overflow");
        return a / b;
    }
    return r;
}

long double ApplyFloat(TOperator op, long double a, long double b, uint8_t t) {
    long double r;
    switch (op) {
    case TOperator::Add:
        r = a + b;
        break;
    case TOperator::Multiply:
        r = a * b;
        break;
    default:
        // A zero divisor never produces an infinity or NaN: 0/0 and NaN/0 are reported as an
        // invalid operation, any other x/0 as division by zero.
        if (b == 0) {
            if (a == 0 || std::isnan(a)) ThrowDivisionError("Invalid floating point operation");
            ThrowDivisionError("Floating point division by zero");
        }
        r = a / b;
    }
    // The limit is the largest finite value of the result type, so a SINGLE product of 1e30 and
    // 1e10 fails even though the long double result is finite.
    long double limit = t == bftSingle ? FLT_MAX : t == bftExtended ? LDBL_MAX : DBL_MAX;
    // Only results from finite operands are checked; an infinite or NaN operand passes its
    // non-finite result through unchanged.
    if (std::isfinite(a) && std::isfinite(b) && (!std::isfinite(r) || std::fabs(r) > limit)) {
        if (op == TOperator::Divide) ThrowDivisionError("Floating point overflow");
        ThrowOverflow(Symbol(op));
    }
    return r;
}

// A DATETIME part by part, the milliseconds carried into the days.
TZDBVariant ApplyDateTime(TOperator op, const TZDBVariant& a, const TZDBVariant& b) {
    // Day and millisecond parts are combined separately with the same operator, each through the
    // overflow-checked integer path.
    int64_t day = ApplyInteger(op, LoadLE<int32_t>(a.Data()), LoadLE<int32_t>(b.Data()));
    int64_t ms = ApplyInteger(op, LoadLE<int32_t>(a.Data() + 4), LoadLE<int32_t>(b.Data() + 4));
    // Carries only upward: ms 90,000,000 (one day plus 3,600,000) becomes day + 1 with ms
    // 3,600,000; a negative ms is left as it is.
    if (ms > MSecsPerDay - 1) {
        day += ms / MSecsPerDay;
        ms %= MSecsPerDay;
    }
    // Both parts were computed in 64 bits, so the carried day and the ms can be range-checked
    // before they are narrowed into the 32-bit fields.
    if (day < INT32_MIN || day > INT32_MAX || ms < INT32_MIN) ThrowOverflow(Symbol(op));
    TZDBVariant result(bftDateTime);
    result.SetAsTimeStamp({static_cast<int32_t>(day), static_cast<int32_t>(ms)});
    return result;
}

TZDBVariant ApplyNumbers(TOperator op, const TZDBVariant& a, const TZDBVariant& b, uint8_t t) {
    uint8_t raw[10] = {};
    // DATE and TIME are computed as 32-bit day or millisecond counts, and the result must stay in
    // int32 range.
    if (t == bftDate || t == bftTime) {
        int64_t r =
            ApplyInteger(op, Integer(AsType(a, bftInteger)), Integer(AsType(b, bftInteger)));
        if (r < INT32_MIN || r > INT32_MAX) ThrowOverflow(Symbol(op));
        StoreLE(raw, static_cast<int32_t>(r));
    } else if (IsBaseIntegerType(t)) {
        // Integer operands are taken at their own value, so a mix of signed and unsigned kinds
        // gives the true result, which must then fit t.
        auto operand = [t](const TZDBVariant& v) {
            // For example SHORTINT -1 plus WORD 5: if their common type is an unsigned kind, the
            // true sum 4 is checked against that kind's range instead of first converting -1 into
            // it.
            return IsNumberOperand(v.DataType()) && !IsBaseFloatType(v.DataType()) &&
                           v.DataType() != bftCurrency
                       ? Integer(v)
                       : Integer(AsType(v, t));
        };
        int64_t r = ApplyInteger(op, operand(a), operand(b));
        // An out-of-range integer quotient is reported as a division error; an out-of-range sum or
        // product as overflow.
        if (r < IntegerTypeMin(t) || r > IntegerTypeMax(t)) {
            if (op == TOperator::Divide) ThrowDivisionError("Integer overflow");
            ThrowOverflow(Symbol(op));
        }
        StoreIntegerValue(t, raw, r);
    } else {
        auto operand = [t](const TZDBVariant& v) {
            // Numeric and LOGICAL operands load straight into long double; any other operand, such
            // as text, is first converted to t, which can raise a cast error.
            return IsNumberOperand(v.DataType()) ? Float(v) : Float(AsType(v, t));
        };
        StoreFloatValue(t, raw, ApplyFloat(op, operand(a), operand(b), t));
    }
    TZDBVariant result(t);
    // The stored size comes from t; the 10-byte raw buffer covers even EXTENDED.
    result.SetData(raw, FixedValueSize(t), true, t);
    return result;
}

TZDBVariant ApplyText(const TZDBVariant& a, const TZDBVariant& b, uint8_t t) {
    // Both sides are converted to the common text type, then joined in wide form for the wide
    // kinds and in single-byte form otherwise.
    TZDBVariant l = AsType(a, t), r = AsType(b, t);
    if (IsBaseWideTextType(t))
        return MakeWideText(t,
                            TextAsWide(t, l.Data(), l.Size()) + TextAsWide(t, r.Data(), r.Size()));
    return MakeAnsiText(t, TextAsAnsi(t, l.Data(), l.Size()) + TextAsAnsi(t, r.Data(), r.Size()));
}

TZDBVariant Apply(TOperator op, const TZDBVariant& a, const TZDBVariant& b) {
    // The common type is taken without the comparison rule; a 0 or any type that none of the
    // branches below handles ends in the not-numeric error.
    uint8_t t = CommonType(a.DataType(), b.DataType(), false);
    // Only + accepts text, as concatenation; * and / with a text common type reach the not-numeric
    // error.
    if (op == TOperator::Add && IsBaseTextType(t)) return ApplyText(a, b, t);
    if (t == bftLogical) {
        TZDBVariant result(bftLogical);
        // A LOGICAL common type gives the OR of both sides for all three operators.
        result.SetAsLogical(a.AsLogical() || b.AsLogical());
        return result;
    }
    if (t == bftDateTime) return ApplyDateTime(op, AsType(a, t), AsType(b, t));
    if (IsBaseNumericType(t) || t == bftDate || t == bftTime) return ApplyNumbers(op, a, b, t);
    throw EZDBException(NotNumericCode(op), "Not numeric argument in numeric operator '%s'",
                        {Symbol(op)});
}

} // namespace

void TZDBVariant::Add(const TZDBVariant& other) {
    // A NULL right side makes a non-text left side NULL of its own type but leaves a text left
    // side unchanged, so appending NULL to a string changes nothing.
    if (other.IsNull()) {
        if (!IsText()) Clear(dataType_);
        return;
    }
    if (IsNull()) {
        // A NULL text left side takes the right value, so NULL + 'abc' gives 'abc'; a NULL
        // non-text left side stays NULL.
        if (IsText()) Assign(other, true);
        return;
    }
    *this = Apply(TOperator::Add, *this, other);
}

void TZDBVariant::Multiply(const TZDBVariant& other) {
    // Unlike Add, a NULL on either side gives NULL, whether the value is text or not.
    if (other.IsNull()) {
        Clear(dataType_);
        return;
    }
    if (IsNull()) return;
    *this = Apply(TOperator::Multiply, *this, other);
}

void TZDBVariant::Divide(const TZDBVariant& other) {
    if (other.IsNull()) {
        Clear(dataType_);
        return;
    }
    if (IsNull()) return;
    *this = Apply(TOperator::Divide, *this, other);
}

void TZDBVariant::Negate() {
    if (IsNull()) return;
    uint8_t raw[10] = {};
    uint8_t t = dataType_;
    switch (dataType_) {
    case bftShortint:
    case bftSmallint:
    case bftInteger:
    case bftLargeint:
    case bftByte:
    case bftWord:
    case bftCardinal: {
        // The unsigned kinds negate into the signed kind of their width.
        static const uint8_t kSigned[] = {bftShortint, bftSmallint, bftInteger};
        // BYTE, WORD and CARDINAL map by offset to SHORTINT, SMALLINT and INTEGER; WORD 300
        // becomes SMALLINT -300, while WORD 40000 overflows SMALLINT and throws.
        if (dataType_ >= bftByte) t = kSigned[dataType_ - bftByte];
        int64_t v = LoadIntegerValue(dataType_, data_);
        // INT64_MIN is rejected before negating, because its negation does not fit int64_t.
        if (v == INT64_MIN || -v < IntegerTypeMin(t) || -v > IntegerTypeMax(t)) ThrowOverflow("-");
        StoreIntegerValue(t, raw, -v);
        break;
    }
    case bftSingle:
    case bftFloat:
    case bftExtended:
    case bftCurrency:
        // Float kinds and CURRENCY only flip their sign, so no range check is made.
        StoreFloatValue(t, raw, -LoadFloatValue(t, data_));
        break;
    case bftDate: {
        int32_t day = LoadLE<int32_t>(data_);
        // INT32_MIN has no positive counterpart in 32 bits.
        if (day == INT32_MIN) ThrowOverflow("-");
        StoreLE(raw, -day);
        break;
    }
    case bftLogical:
        // LOGICAL negation is NOT: a nonzero value becomes 0 and 0 becomes -1, the stored form of
        // true.
        StoreLE<int16_t>(raw, LoadLE<int16_t>(data_) != 0 ? 0 : -1);
        break;
    // TIME, DATETIME, the texts and the other non-numeric kinds cannot be negated.
    default:
        throw EZDBException(30123, "Cannot invert value with not numeric type '%s'",
                            {BaseFieldTypeName(dataType_)});
    }
    // For the unsigned kinds t differs from the original type, so the value's type changes along
    // with its data.
    SetData(raw, FixedValueSize(t), true, t);
}
