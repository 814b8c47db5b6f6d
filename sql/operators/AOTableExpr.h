#pragma once
// TZDBAOTableExpr: a derived table (a query in FROM, or the copy a read-only single-table query
// makes of its rows). It takes every shown column of its input and materializes them, with
// its own select list, condition, DISTINCT, row limit and sort order.
#include "sql/operators/AO.h"

class TZDBAOTableExpr : public TZDBAO {
public:
    TZDBAOTableExpr(std::unique_ptr<TZDBAO> input, const TZDBAOContext& context);

    void DoFirst() override;
    void DoNext() override;
    bool DoEof() override;
    int64_t DoGetRecordCount() override;
    // Over a leaf whose table has no current index and none that serves the leaf's sort
    // lists, takes those sort lists over and sorts its own copy instead.
    void Open(bool materialize, TZDBAO* outerAO, TZDBCursor* outerCursor) override;

protected:
    TZDBAO& ComputedColumnsScope() override { return *Left(); }
    // A condition reaches the input only where it means the same there: no DISTINCT or row
    // limit in between, and no computed or renamed column that a name could stand for.
    bool MayPushInto(const TZDBAO& child) const override;
};
