#include "sql/operators/AOJoin.h"

#include "engine/base/ZDBException.h"

class TZDBAOJoin::TMerge {};

TZDBAOJoin::TZDBAOJoin(std::unique_ptr<TZDBAO> left, std::unique_ptr<TZDBAO> right, uint8_t kind,
                       bool, const std::vector<std::string>&, std::unique_ptr<TZDBExpression>,
                       const TZDBAOContext& context)
    : TZDBAO(context), kind_(kind) {
    left_ = std::move(left);
    right_ = std::move(right);
    TakeColumnsOf(*left_);
    TakeColumnsOf(*right_);
}

TZDBAOJoin::~TZDBAOJoin() = default;

void TZDBAOJoin::DoFirst() {}
void TZDBAOJoin::DoNext() {}
bool TZDBAOJoin::DoEof() {
    return true;
}
int64_t TZDBAOJoin::DoGetRecordCount() {
    return 0;
}
void TZDBAOJoin::Open(bool, TZDBAO*, TZDBCursor*) {
    throw EZDBException("Joins are not available yet", 10399);
}
bool TZDBAOJoin::MayPushInto(const TZDBAO&) const {
    return false;
}
