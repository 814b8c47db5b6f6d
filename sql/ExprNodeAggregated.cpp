/*
 * Computes SUM, AVG, MIN, MAX, COUNT and COUNT(*) over the rows a group operator feeds it.
 * ResetAggregates starts a group, and Accumulate folds each row's child value into count_, sum_ or
 * accumulated_. GetValue then reads the result. With Distinct, seen_ keeps the values already
 * counted in sorted order.
 */
#include "sql/ExprNodeAggregated.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "sql/ExprCompare.h"

#include <algorithm>

void TZDBExprNodeAggregated::ResetAggregates() {
    count_ = 0;
    sum_ = 0;
    accumulated_.Clear();
    seen_.clear();
}

void TZDBExprNodeAggregated::SetAggregateCount(int64_t count) {
    count_ = count;
}

bool TZDBExprNodeAggregated::FirstOccurrence(const TZDBVariant& value) {
    if (!Distinct) return true;
    auto less = [](const TZDBVariant& a, const TZDBVariant& b) {
        return CompareExprValues(a, b, false, -1, false) == zcrLess;
    };
    // seen_ is ordered by a case-sensitive comparison. An equal entry at the lower_bound position
    // means the value is a repeat.
    auto at = std::lower_bound(seen_.begin(), seen_.end(), value, less);
    if (at != seen_.end() && CompareExprValues(*at, value, false, -1, false) == zcrEqual)
        return false;
    seen_.insert(at, value);
    return true;
}

void TZDBExprNodeAggregated::Accumulate() {
    // COUNT(*) counts every row and reads no child.
    if (Operator == eoCountAll) {
        ++count_;
        return;
    }
    const TZDBVariant& value = Child(0).GetValue();
    // Every other aggregate skips NULLs, so COUNT counts only non-NULL values.
    if (value.IsNull()) return;
    if ((Operator == eoSum || Operator == eoAvg) && !value.IsNumeric())
        throw EZDBException(Operator == eoSum ? 30132 : 30133,
                            "Not numeric argument in numeric operator '%s'",
                            {ExprOperatorName(Operator)});
    // A repeated value is dropped before it is counted, so it neither counts nor adds.
    if (!FirstOccurrence(value)) return;
    ++count_;
    switch (Operator) {
    case eoSum:
        // The first value converts accumulated_ to the result's base type, so an Integer SUM adds
        // up as Largeint.
        if (count_ == 1) {
            accumulated_.Assign(value);
            accumulated_.ConvertTo(AdvancedToBaseType(GetDataType()));
        } else {
            accumulated_.Add(value);
        }
        break;
    case eoAvg:
        // AVG keeps a running sum and divides by count_ only in GetValue; for example, 1, 2 and 4
        // give 7/3.
        sum_ += value.AsExtended();
        break;
    case eoMin:
    case eoMax: {
        if (count_ == 1) {
            accumulated_.Assign(value);
            break;
        }
        // MIN and MAX ignore case, and a tie keeps the earlier value, so "abc" after "ABC" leaves
        // "ABC".
        const int order = CompareExprValues(value, accumulated_, true, -1, false);
        if (order == (Operator == eoMin ? zcrLess : zcrGreater)) accumulated_.Assign(value);
        break;
    }
    default:
        break;
    }
}

TZDBVariant& TZDBExprNodeAggregated::GetValue() {
    switch (Operator) {
    case eoCount:
    case eoCountAll:
        SetInteger(static_cast<int32_t>(count_));
        break;
    case eoAvg:
        if (count_ == 0) {
            value_.Clear(bftFloat);
        } else {
            const double average = static_cast<double>(sum_ / static_cast<long double>(count_));
            SetScalar(bftFloat, &average, sizeof average);
        }
        break;
    default:
        if (count_ == 0)
            value_.Clear(accumulated_.DataType());
        else
            value_.Assign(accumulated_, false);
        break;
    }
    return value_;
}

uint8_t TZDBExprNodeAggregated::GetDataType() {
    switch (Operator) {
    case eoCount:
    case eoCountAll:
        return aftInteger;
    case eoAvg:
        return aftFloat;
    case eoSum: {
        const uint8_t type = Child(0).GetDataType();
        // Floating and currency child types are kept; every other type sums as Largeint.
        return type == aftSingle || type == aftFloat || type == aftExtended || type == aftCurrency
                   ? type
                   : static_cast<uint8_t>(aftLargeint);
    }
    default:
        return Child(0).GetDataType();
    }
}

int32_t TZDBExprNodeAggregated::GetDataSize() {
    return Operator == eoMin || Operator == eoMax ? Child(0).GetDataSize() : 0;
}
