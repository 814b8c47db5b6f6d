/*
 * Runs a nested SELECT through IZDBNestedQuery and serves its first column to expression nodes.
 * Rows() is the only path to the query. It runs a correlated query again on every call and fetches
 * any other query once. Each run is checked against the one-column and one-row limits.
 */
#include "sql/ExprNodeSubquery.h"

#include "engine/base/ZDBException.h"

TZDBExprNodeSubquery::TZDBExprNodeSubquery(std::unique_ptr<IZDBNestedQuery> query, bool oneColumn,
                                           bool oneRow)
    : query_(std::move(query)), oneColumn_(oneColumn), oneRow_(oneRow) {}

const std::vector<TZDBVariant>& TZDBExprNodeSubquery::Rows() {
    // fetched_ is set only after all checks pass, so a run that raised is tried again on the next
    // call. Each run resets LastAnswer, so a remembered IN answer is not kept past the rows it was
    // found in.
    if (fetched_ && !query_->Correlated()) return rows_;
    rows_.clear();
    LastAnswer = -1;
    std::unique_ptr<IZDBNestedQueryResult> result = query_->Run();
    if (oneColumn_ && result->FieldCount() != 1)
        throw EZDBException(20246,
                            "Subquery must have only one result field, but subquery's "
                            "FieldCount=%d",
                            {result->FieldCount()});
    while (result->NextRow())
        rows_.push_back(result->Column(0));
    if (oneRow_ && rows_.empty())
        throw EZDBException("Subquery must have one row, but it contains 0 rows", 20249);
    if (oneRow_ && rows_.size() > 1) throw EZDBException("Subquery must have only one row", 20247);
    fetched_ = true;
    return rows_;
}

bool TZDBExprNodeSubquery::HasRows() {
    return !Rows().empty();
}

TZDBVariant& TZDBExprNodeSubquery::GetValue() {
    const std::vector<TZDBVariant>& rows = Rows();
    if (rows.empty())
        value_.Clear();
    else
        value_.Assign(rows.front(), false);
    return value_;
}

uint8_t TZDBExprNodeSubquery::GetDataType() {
    const std::vector<TZDBVariant>& rows = Rows();
    // With no rows the type cannot be known, and 30284 is raised.
    const uint8_t type = rows.empty() ? 0 : SqlTypeOfValue(rows.front());
    if (type == 0) throw EZDBException("Cannot determine expression type", 30284);
    return type;
}
