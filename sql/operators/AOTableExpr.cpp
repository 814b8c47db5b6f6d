/*
 * Reads its input as a derived table. The constructor makes the input its left child and takes
 * over its columns, and every row call is passed on to that child. Open may move a leaf input's
 * sort order onto this operator, so the copy is sorted rather than the base table. MayPushInto
 * lets conditions into the input only when no DISTINCT, row limit, computed column or display name
 * lies in between.
 */
#include "sql/operators/AOTableExpr.h"

#include "sql/operators/AOTable.h"

#include <algorithm>

TZDBAOTableExpr::TZDBAOTableExpr(std::unique_ptr<TZDBAO> input, const TZDBAOContext& context)
    : TZDBAO(context) {
    left_ = std::move(input);
    TakeColumnsOf(*left_);
}

void TZDBAOTableExpr::DoFirst() {
    Left()->First();
}

void TZDBAOTableExpr::DoNext() {
    Left()->Next();
}

bool TZDBAOTableExpr::DoEof() {
    return Left()->Eof();
}

int64_t TZDBAOTableExpr::DoGetRecordCount() {
    return Left()->GetRecordCount();
}

void TZDBAOTableExpr::Open(bool materialize, TZDBAO* outerAO, TZDBCursor* outerCursor) {
    // Copying in base-table order and sorting the copy beats a temporary index on the base
    // table, unless an index there already gives the order. The copy can sort only on columns
    // it has.
    auto* leaf = dynamic_cast<TZDBAOTable*>(Left());
    // Applies only to a leaf input with sort lists, when this operator has none and no index on
    // the table serves them.
    if (leaf && leaf->HasSortLists() && !HasSortLists() && !leaf->SortServedByIndex()) {
        const std::vector<int32_t> shown = VisibleColumns();
        bool sortable = true;
        for (const std::string& name : leaf->SortNames()) {
            const std::vector<int32_t> found = FindColumns(name, "");
            // Every sort name must resolve to at least one shown column. An ORDER BY on a column
            // outside the select list keeps the sort on the leaf.
            sortable = sortable && std::any_of(found.begin(), found.end(), [&](int32_t c) {
                           return std::find(shown.begin(), shown.end(), c) != shown.end();
                       });
        }
        if (sortable) {
            sortNames_ = leaf->SortNames();
            sortDirections_ = leaf->SortDirections();
            sortCases_ = leaf->SortCases();
            leaf->DropSortLists();
        }
    }
    TZDBAO::Open(materialize, outerAO, outerCursor);
}

bool TZDBAOTableExpr::MayPushInto(const TZDBAO&) const {
    // DISTINCT or a limit would change which rows a pushed condition sees. A computed or renamed
    // column would be read under another meaning in the input.
    if (distinct_ || rowLimit_ >= 0) return false;
    return std::none_of(links_.begin(), links_.end(), [](const TZDBFieldLink& link) {
        return link.Expression || !link.DisplayName.empty();
    });
}
