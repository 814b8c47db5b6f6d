#pragma once
// TZDBAOSQLTopRowCount: TOP over an input: its rows from the first row on, at most the count,
// in the input's order. It reads its input as a derived table does, but never sorts its copy:
// the limit applies to the input's order.
#include "sql/operators/AOTableExpr.h"

class TZDBAOSQLTopRowCount : public TZDBAOTableExpr {
public:
    // firstRow counts from 1 (1 when negative); a negative count: no limit.
    TZDBAOSQLTopRowCount(std::unique_ptr<TZDBAO> input, int64_t firstRow, int64_t count,
                         const TZDBAOContext& context);

    void Open(bool materialize, TZDBAO* outerAO, TZDBCursor* outerCursor) override;
    void SetTopRowCount(int64_t firstRow, int64_t count) override;

protected:
    // A condition above TOP filters the rows TOP chose, never the input.
    bool MayPushInto(const TZDBAO&) const override { return false; }
    bool LimitBeforeCondition() const override { return true; }
};
