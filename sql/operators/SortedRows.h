#pragma once
// TZDBAOSortedRows: an input's rows sorted in memory on some of its columns, for an operator
// that needs its input in order when no index gives that order: one pass over the input, a
// stable sort of record copies, no index built. Each row is shown in the input's own row in
// turn, so that the readers bound to the input read it. Ascending, with case, NULL first.
// Each column's distinct values are ranked once (collation compares only between distinct
// values); the rows are then sorted on their ranks.
#include "sql/operators/AO.h"

#include <cstdint>
#include <memory>
#include <vector>

class TZDBAOSortedRows {
public:
    // Reads every row of the input (a leaf or a materialized operator).
    TZDBAOSortedRows(TZDBAO& input, const std::vector<int32_t>& columns);

    void First();
    void Next();
    bool Eof() const { return position_ >= order_.size(); }
    // Shows the current row again (after the caller showed another).
    void Show();

private:
    TZDBAO& input_;
    size_t recordSize_ = 0;
    // The records one after the other, the ranks of their sort values, and their order.
    std::vector<uint8_t> records_;
    std::vector<uint32_t> ranks_;
    std::vector<uint32_t> order_;
    size_t position_ = 0;
};

// An input's rows in the order an operator needs: as the input delivers them (a leaf reading
// through an index that gives the order), or sorted in memory on the columns.
class TZDBAORowSource {
public:
    TZDBAORowSource(TZDBAO& input, std::vector<int32_t> columns, bool sortInMemory)
        : input_(input), columns_(std::move(columns)), sortInMemory_(sortInMemory) {}

    void First();
    void Next();
    bool Eof() const { return sorted_ ? sorted_->Eof() : input_.Eof(); }
    // The current row shown again, or the all-NULL record.
    void SetNullRow(bool null);
    void ShowRecord(const uint8_t* record) { input_.ShowRecord(record); }
    const TZDBExprRow& OwnRow() const { return input_.OwnRow(); }

    // Whether an input needs sorting in memory: it has sort lists that no index of a leaf
    // serves. Its sort lists are dropped then, the rows being sorted above it.
    static bool TakeSortFrom(TZDBAO& input);

private:
    TZDBAO& input_;
    std::vector<int32_t> columns_;
    bool sortInMemory_;
    std::unique_ptr<TZDBAOSortedRows> sorted_;
};
