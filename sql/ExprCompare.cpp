/*
 * Compares two expression values and returns TZDBCompareResult codes. A NULL on either side
 * decides the result first. Integers and doubles of the same type compare straight from their data
 * bytes. Two single-byte texts go through CompareAnsi. Every other pair falls to CompareValueData.
 */
#include "sql/ExprCompare.h"

#include "engine/base/ZDBException.h"
#include "engine/values/ValueBytes.h"
#include "engine/values/ValueCompare.h"
#include "platform/text/Collation.h"
#include "sql/ExprText.h"

#include <algorithm>

namespace {

bool IsAnsiText(uint8_t type) {
    return type == bftChar || type == bftString;
}

bool AllPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// With maxChars not negative, both texts are cut first, so with 3 "ABCx" and "ABCy" compare equal.
// Identical bytes answer equal without calling the collator. A collation failure becomes engine
// error 30046.
int CompareAnsi(std::string_view l, std::string_view r, bool ignoreCase, int32_t maxChars,
                bool equalityOnly) {
    if (maxChars >= 0) {
        l = l.substr(0, static_cast<size_t>(maxChars));
        r = r.substr(0, static_cast<size_t>(maxChars));
    }
    if (l == r) return zcrEqual;
    // Distinct printable ASCII texts never collate equal when case counts.
    if (equalityOnly && !ignoreCase && AllPrintableAscii(l) && AllPrintableAscii(r)) return zcrLess;
    try {
        const int sign = CompareAnsiText(l, r, ignoreCase);
        return sign < 0 ? zcrLess : sign > 0 ? zcrGreater : zcrEqual;
    } catch (const ECollationError&) {
        throw EZDBException("Unicode comparison is not available on this system", 30046);
    }
}

// Reads a T from the value's bytes in little-endian order. It is called only after both sides are
// known to be of T's type.
template <typename T> T Load(const TZDBVariant& value) {
    return zdb::LoadLE<T>(value.Data());
}

template <typename T> int Order(T a, T b) {
    return a < b ? zcrLess : b < a ? zcrGreater : zcrEqual; // a NaN is equal to anything
}

} // namespace

// Single-byte texts and memos count the bytes of their text view. Wide texts and wide memos use
// the value's string length.
int32_t TextLength(const TZDBVariant& value) {
    if (value.IsNull()) return 0;
    if (IsAnsiText(value.DataType()) || value.DataType() == bftMemo)
        return static_cast<int32_t>(AnsiTextView(value).size());
    if (value.IsWideText() || value.DataType() == bftWideMemo) return value.StringLength();
    return 0;
}

int CompareExprValues(const TZDBVariant& left, const TZDBVariant& right, bool ignoreCase,
                      int32_t maxChars, bool equalityOnly) {
    // Both NULL gives zcrBothNull; otherwise the code names the side that is NULL.
    const bool leftNull = left.IsNull(), rightNull = right.IsNull();
    if (leftNull || rightNull)
        return leftNull && rightNull ? zcrBothNull : leftNull ? zcrLeftNull : zcrRightNull;
    // Numbers of one kind, the common case of a field against a constant converted for it.
    if (left.DataType() == right.DataType()) {
        switch (left.DataType()) {
        case bftInteger:
            return Order(Load<int32_t>(left), Load<int32_t>(right));
        case bftLargeint:
            return Order(Load<int64_t>(left), Load<int64_t>(right));
        case bftFloat:
            return Order(Load<double>(left), Load<double>(right));
        default:
            break;
        }
    }
    // bftChar and bftString mix freely here and are compared through views, without a copy.
    if (IsAnsiText(left.DataType()) && IsAnsiText(right.DataType()))
        return CompareAnsi(AnsiTextView(left), AnsiTextView(right), ignoreCase, maxChars,
                           equalityOnly);
    // Every other pair, such as an integer against a float or two wide texts, goes to the general
    // comparison with each side's type, bytes and size.
    return CompareValueData({left.DataType(), left.Data(), left.Size(), false},
                            {right.DataType(), right.Data(), right.Size(), false}, ignoreCase,
                            maxChars, true);
}
