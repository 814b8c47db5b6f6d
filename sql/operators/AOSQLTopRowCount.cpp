/*
 * Builds a TOP operator over its input and stores its first row and count in the fields that the
 * base operator's Materialize reads; Open adds nothing to the base Open. A negative first row
 * becomes 1.
 */
#include "sql/operators/AOSQLTopRowCount.h"

TZDBAOSQLTopRowCount::TZDBAOSQLTopRowCount(std::unique_ptr<TZDBAO> input, int64_t firstRow,
                                           int64_t count, const TZDBAOContext& context)
    : TZDBAOTableExpr(std::move(input), context) {
    TZDBAOSQLTopRowCount::SetTopRowCount(firstRow, count);
}

void TZDBAOSQLTopRowCount::Open(bool materialize, TZDBAO* outerAO, TZDBCursor* outerCursor) {
    TZDBAO::Open(materialize, outerAO, outerCursor);
}

void TZDBAOSQLTopRowCount::SetTopRowCount(int64_t firstRow, int64_t count) {
    // TOP is this operator's whole job: it applies whatever it sits on.
    rowLimit_ = count;
    firstRow_ = firstRow < 0 ? 1 : firstRow;
}
