#include "sql/operators/AOUnion.h"

#include "engine/base/ZDBException.h"

class TZDBAOUnion::TRows {};

TZDBAOUnion::TZDBAOUnion(std::unique_ptr<TZDBAO> left, std::unique_ptr<TZDBAO> right, uint8_t kind,
                         bool all, bool, const std::vector<std::string>&,
                         const TZDBAOContext& context)
    : TZDBAO(context), kind_(kind), all_(all) {
    left_ = std::move(left);
    right_ = std::move(right);
}

TZDBAOUnion::~TZDBAOUnion() = default;

void TZDBAOUnion::DoFirst() {}
void TZDBAOUnion::DoNext() {}
bool TZDBAOUnion::DoEof() {
    return true;
}
int64_t TZDBAOUnion::DoGetRecordCount() {
    return 0;
}
void TZDBAOUnion::Open(bool, TZDBAO*, TZDBCursor*) {
    throw EZDBException("Set operations are not available yet", 10399);
}
TZDBExprColumnSource TZDBAOUnion::ColumnSource(int32_t column, int side) const {
    return TZDBAO::ColumnSource(column, side);
}
