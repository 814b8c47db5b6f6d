#pragma once
// TZDBScanSearchConditionArray: the ordered conditions of one scan, owned by value.
#include "engine/tables/ScanSearchCondition.h"

#include <cstdint>
#include <vector>

class IZDBScanExpression;
class TZDBIndexDefs;

class TZDBScanSearchConditionArray {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    // "Invalid condition number = %d, count = %d" (10382).
    const TZDBScanSearchCondition& Item(int32_t i) const;
    TZDBScanSearchCondition& Item(int32_t i);
    const std::vector<TZDBScanSearchCondition>& Items() const { return items_; }

    // A copy of the condition, which must test an expression or name an index: "Invalid scan
    // condition - indexID = %d, count = %d" (10388).
    void AddIndexCondition(const TZDBScanSearchCondition& condition);
    // An expression tested on each record; a null one is "Nil pointer occured" (10414).
    void AddExpression(IZDBScanExpression* expression);
    // "Invalid item number - ItemNo = %d, ItemCount = %d" (10413).
    void Delete(int32_t i);
    void Clear() { items_.clear(); }

    // Every expression condition adds the index conditions its expression implies; the
    // expression itself stays, to be tested on records.
    void DeriveIndexConditions(const TZDBIndexDefs& indexes, int32_t session);
    // Drops the conditions the chosen range answers.
    void RemoveResolved();

private:
    std::vector<TZDBScanSearchCondition> items_;
};
