#pragma once
// TZDBAOGroupBy: groups its input on the GROUP BY columns and computes one row per group: the
// group columns and the aggregates of the select list (and of the HAVING condition, which stays
// here). The input is sorted on the group columns; a group ends where the next input row
// differs in a group column (compared with case, NULLs forming one group) or the input ends.
// Without GROUP BY the whole input is one group, also when it is empty (COUNT 0, the other
// aggregates NULL).
#include "sql/operators/AO.h"

#include <string>
#include <vector>

class TZDBAOGroupBy : public TZDBAO {
public:
    // "Invalid field for GROUP BY. Table name = '%s', FieldName = '%s', i = %d, FieldExists =
    // %d" (20245).
    TZDBAOGroupBy(std::unique_ptr<TZDBAO> input, const std::vector<std::string>& groupNames,
                  const TZDBAOContext& context);
    ~TZDBAOGroupBy() override;

    void DoFirst() override;
    void DoNext() override;
    bool DoEof() override;
    int64_t DoGetRecordCount() override;
    // Without an index that gives the group order, the input's rows are sorted in memory.
    void Open(bool materialize, TZDBAO* outerAO, TZDBCursor* outerCursor) override;
    // A plain item must be a group column: "Field is not included in GROUP BY list. Table name
    // = '%s', Field name = '%s', FieldNo = %d, Found field name = '%s'" (20250); an expression
    // may read group columns only outside its aggregates: "Expression (Name=\"%s\",
    // DisplayName=\"%s\") cannot be used with GROUP BY. Possibly expression is not aggregate,
    // but it uses fields not included into group fields" (20251).
    void ApplySelectList(std::vector<TZDBSelectListItem>& items, bool distinct) override;

protected:
    bool TakesAggregates() const override { return true; }
    // The select list's columns read the input's rows (and accumulate over them).
    TZDBAO& ComputedColumnsScope() override { return *Left(); }
    void PrepareRows() override;
    // HAVING stays with the group.
    bool MayPushInto(const TZDBAO&) const override { return false; }

private:
    class TGroups;

    std::vector<std::string> groupNames_;
    std::vector<int32_t> groupColumns_;
    bool sortInMemory_ = false;
    std::unique_ptr<TGroups> groups_;
};
