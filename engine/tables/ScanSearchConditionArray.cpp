/*
 * Checks and stores scan conditions by value. Indexed access raises numbered errors on
 * out-of-range positions, and additions refuse a condition with neither an expression nor an
 * index. Expression conditions can append the index conditions they imply. RemoveResolved later
 * drops every condition marked Resolved, keeping the rest in order.
 */
#include "engine/tables/ScanSearchConditionArray.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/ScanExpression.h"

#include <utility>

const TZDBScanSearchCondition& TZDBScanSearchConditionArray::Item(int32_t i) const {
    if (i < 0 || i >= Count())
        throw EZDBException(10382, "Invalid condition number = %d, count = %d", {i, Count()});
    return items_[static_cast<size_t>(i)];
}

TZDBScanSearchCondition& TZDBScanSearchConditionArray::Item(int32_t i) {
    // The non-const overload reuses the const one's range check. The elements are not const
    // objects, so writing through the cast-away reference is defined.
    return const_cast<TZDBScanSearchCondition&>(std::as_const(*this).Item(i));
}

void TZDBScanSearchConditionArray::AddIndexCondition(const TZDBScanSearchCondition& condition) {
    // A condition is refused only when it has no expression and IndexID is -1; one with an
    // expression and no index is accepted.
    if (condition.Expression == nullptr && condition.IndexID == -1)
        throw EZDBException(10388, "Invalid scan condition - indexID = %d, count = %d",
                            {condition.IndexID, Count()});
    items_.push_back(condition);
}

void TZDBScanSearchConditionArray::AddExpression(IZDBScanExpression* expression) {
    if (expression == nullptr) throw EZDBException("Nil pointer occured", 10414);
    TZDBScanSearchCondition condition;
    condition.Expression = expression;
    items_.push_back(std::move(condition));
}

void TZDBScanSearchConditionArray::Delete(int32_t i) {
    if (i < 0 || i >= Count())
        throw EZDBException(10413, "Invalid item number - ItemNo = %d, ItemCount = %d",
                            {i, Count()});
    items_.erase(items_.begin() + i);
}

void TZDBScanSearchConditionArray::DeriveIndexConditions(const TZDBIndexDefs& indexes,
                                                         int32_t session) {
    // Derived conditions are gathered apart and added after the loop, because pushing into items_
    // while iterating it could reallocate and leave the range-for's references dangling.
    std::vector<TZDBScanSearchCondition> derived;
    for (const TZDBScanSearchCondition& condition : items_)
        if (condition.Operator == soNone && condition.Expression != nullptr)
            condition.Expression->DeriveIndexConditions(indexes, session, derived);
    for (const TZDBScanSearchCondition& condition : derived)
        AddIndexCondition(condition);
}

void TZDBScanSearchConditionArray::RemoveResolved() {
    // Erases in one pass and keeps the order of the remaining conditions, so indices taken before
    // the call no longer hold.
    std::erase_if(items_, [](const TZDBScanSearchCondition& c) { return c.Resolved; });
}
