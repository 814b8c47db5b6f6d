/*
 * Orders two values that may be of different base types and returns a result code, with separate
 * NULL codes when raw is set. Same-type pairs go straight to CompareSameType; pairs of plain
 * numbers compare by value; other mixed pairs are converted to the comparison common type from
 * CommonType and then compared as one type. TZDBVariant::Compare only wraps its own fields as
 * value refs and supplies the prefix length for a partial match.
 */
#include "engine/values/ValueCompare.h"

#include "engine/base/ZDBException.h"
#include "engine/values/ValueBytes.h"
#include "engine/values/ValueConversion.h"
#include "engine/values/ZDBVariant.h"
#include "platform/text/Collation.h"

#include <string>

using namespace zdb;

namespace {

template <typename T> int Order(T a, T b) {
    // Uses only operator<, so a NaN against any number, or two NaNs, reports equal.
    return a < b ? zcrLess : b < a ? zcrGreater : zcrEqual;
}

int FromSign(int sign) {
    return sign < 0 ? zcrLess : sign > 0 ? zcrGreater : zcrEqual;
}

bool IsPlainNumber(uint8_t t) {
    return IsBaseNumericType(t) || t == bftLogical;
}

// Numbers of any numeric kind, by value: a SHORTINT -1 stays below a WORD 5 even though their
// common type is WORD.
int CompareNumbers(const TZDBValueRef& l, const TZDBValueRef& r) {
    auto integer = [](const TZDBValueRef& v) -> int64_t {
        return v.DataType == bftLogical ? (LoadLE<int16_t>(v.Data) != 0)
                                        : LoadIntegerValue(v.DataType, v.Data);
    };
    bool lInt = !IsBaseFloatType(l.DataType) && l.DataType != bftCurrency;
    bool rInt = !IsBaseFloatType(r.DataType) && r.DataType != bftCurrency;
    // When both sides are integer kinds or LOGICAL they compare as int64; otherwise both sides
    // become long double.
    if (lInt && rInt) return Order(integer(l), integer(r));
    long double a =
        lInt ? static_cast<long double>(integer(l)) : LoadFloatValue(l.DataType, l.Data);
    long double b =
        rInt ? static_cast<long double>(integer(r)) : LoadFloatValue(r.DataType, r.Data);
    return Order(a, b); // neither less nor greater (a NaN) is equal
}

std::string CutAnsi(std::string text, int32_t maxChars) {
    // A negative maxChars means no limit; the limit cuts both sides, so with maxChars 3 "abcdef"
    // and "abc" compare equal.
    if (maxChars >= 0 && text.size() > static_cast<size_t>(maxChars))
        text.resize(static_cast<size_t>(maxChars));
    return text;
}

std::u16string CutWide(std::u16string text, int32_t maxChars) {
    if (maxChars >= 0 && text.size() > static_cast<size_t>(maxChars))
        text.resize(static_cast<size_t>(maxChars));
    return text;
}

int CompareSameType(uint8_t t, const TZDBValueRef& l, const TZDBValueRef& r, bool ignoreCase,
                    int32_t maxChars) {
    // A side without data, as a conversion that yields NULL leaves it, is an error here rather
    // than a NULL ordering.
    if (!l.Data || !r.Data) throw EZDBException("Value is Null", 30140);
    try {
        switch (t) {
        case bftChar:
        case bftString:
        case bftBytes:
            // CHAR, STRING and BYTES are all read as terminated single-byte text, so BYTES are
            // ordered by the collation too.
            return FromSign(CompareAnsiText(
                CutAnsi(TextAsAnsi(bftString, l.Data, l.Size), maxChars),
                CutAnsi(TextAsAnsi(bftString, r.Data, r.Size), maxChars), ignoreCase));
        case bftWideChar:
        case bftWideString:
            return FromSign(CompareWideText(CutWide(TextAsWide(t, l.Data, l.Size), maxChars),
                                            CutWide(TextAsWide(t, r.Data, r.Size), maxChars),
                                            ignoreCase));
        default:
            break;
        }
    } catch (const ECollationError&) {
        throw EZDBException("Unicode comparison is not available on this system", 30046);
    }
    if (IsPlainNumber(t)) return CompareNumbers(l, r);
    switch (t) {
    case bftDate:
    case bftTime:
        return Order(LoadLE<int32_t>(l.Data), LoadLE<int32_t>(r.Data));
    case bftDateTime: {
        int byDay = Order(LoadLE<int32_t>(l.Data), LoadLE<int32_t>(r.Data));
        // DATETIME orders by day first and compares milliseconds only on equal days.
        return byDay != zcrEqual ? byDay
                                 : Order(LoadLE<int32_t>(l.Data + 4), LoadLE<int32_t>(r.Data + 4));
    }
    default:
        // Types with no case above, such as BLOB, raise an error.
        throw EZDBException(30047, "Unknown DataType: '%s'", {BaseFieldTypeName(t)});
    }
}

} // namespace

int CompareValueData(const TZDBValueRef& left, const TZDBValueRef& right, bool ignoreCase,
                     int32_t maxChars, bool raw) {
    int result;
    if (left.IsNull || right.IsNull) {
        result = left.IsNull && right.IsNull ? zcrBothNull
                 : left.IsNull               ? zcrLeftNull
                                             : zcrRightNull;
    } else if (left.DataType == right.DataType && left.DataType != bftMemo &&
               left.DataType != bftWideMemo) {
        result = CompareSameType(left.DataType, left, right, ignoreCase, maxChars);
    } else {
        // Reached for differing types and for MEMO or WIDEMEMO on both sides; with the comparison
        // rule, text against a date kind compares as that date kind.
        uint8_t t = CommonType(left.DataType, right.DataType, true);
        if (t == 0)
            throw EZDBException(
                30044, "Cannot compare Incompatible DataTypes: '%s' and '%s'",
                {BaseFieldTypeName(left.DataType), BaseFieldTypeName(right.DataType)});
        // When both operands and the common type are plain numbers nothing is converted, and
        // CompareNumbers orders by value, which keeps a signed and an unsigned kind in their true
        // order.
        if (IsPlainNumber(t) && IsPlainNumber(left.DataType) && IsPlainNumber(right.DataType)) {
            result = CompareNumbers(left, right);
        } else {
            // Each side whose type differs is converted into a temporary of the common type.
            TZDBVariant l, r;
            TZDBValueRef lr = left, rr = right;
            if (left.DataType != t) {
                l = ConvertValueData(left.DataType, left.Data, left.Size, t);
                // A conversion that yields NULL passes a null Data pointer, which CompareSameType
                // rejects with an error.
                lr = {t, l.IsNull() ? nullptr : l.Data(), l.Size(), false};
            }
            if (right.DataType != t) {
                r = ConvertValueData(right.DataType, right.Data, right.Size, t);
                rr = {t, r.IsNull() ? nullptr : r.Data(), r.Size(), false};
            }
            result = CompareSameType(t, lr, rr, ignoreCase, maxChars);
        }
    }
    if (!raw) {
        // Folding makes NULL sort before every value and two NULLs equal.
        if (result == zcrLeftNull)
            result = zcrLess;
        else if (result == zcrRightNull)
            result = zcrGreater;
        else if (result == zcrBothNull)
            result = zcrEqual;
    }
    return result;
}

int TZDBVariant::Compare(const TZDBVariant& other, bool raw, bool partial, bool ignoreCase) const {
    // A partial comparison limits both sides to the text length of the other value, giving a
    // prefix match.
    int32_t maxChars = partial ? other.StringLength() : -1;
    return CompareValueData({dataType_, data_, size_, IsNull()},
                            {other.dataType_, other.data_, other.size_, other.IsNull()}, ignoreCase,
                            maxChars, raw);
}
