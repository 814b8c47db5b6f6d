#include "sql/operators/AOGroupBy.h"

#include "engine/base/ZDBException.h"

class TZDBAOGroupBy::TGroups {};

TZDBAOGroupBy::TZDBAOGroupBy(std::unique_ptr<TZDBAO> input,
                             const std::vector<std::string>& groupNames,
                             const TZDBAOContext& context)
    : TZDBAO(context), groupNames_(groupNames) {
    left_ = std::move(input);
}

TZDBAOGroupBy::~TZDBAOGroupBy() = default;

void TZDBAOGroupBy::DoFirst() {}
void TZDBAOGroupBy::DoNext() {}
bool TZDBAOGroupBy::DoEof() {
    return true;
}
int64_t TZDBAOGroupBy::DoGetRecordCount() {
    return 0;
}
void TZDBAOGroupBy::Open(bool, TZDBAO*, TZDBCursor*) {
    throw EZDBException("Grouping is not available yet", 10399);
}
void TZDBAOGroupBy::ApplySelectList(std::vector<TZDBSelectListItem>& items, bool distinct) {
    TZDBAO::ApplySelectList(items, distinct);
}
