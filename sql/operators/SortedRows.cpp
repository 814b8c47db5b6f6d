/*
 * Sorts a copy of an input's rows in memory, and wraps an input so an operator reads it either
 * directly or through that copy. TZDBAOSortedRows reads every row once in its constructor, keeping
 * each record's bytes and one rank per sort column, then orders row numbers by those ranks; Show
 * copies the chosen record back into the input's own row. TZDBAORowSource builds the sorted copy
 * on each First when told to sort, and otherwise passes calls through to the input.
 */
#include "sql/operators/SortedRows.h"

#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "sql/ExprCompare.h"
#include "sql/operators/AOTable.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

namespace {

// One column's distinct values, each numbered in the order first seen.
class TDistinctValues {
public:
    // The key is a type tag byte followed by the value's bytes, with NULL alone under its own tag.
    // A key seen before returns its earlier number.
    uint32_t Number(const TZDBVariant& value) {
        std::string key(1, value.IsNull() ? '\0' : static_cast<char>(value.DataType() + 1));
        if (!value.IsNull())
            key.append(reinterpret_cast<const char*>(value.Data()),
                       static_cast<size_t>(value.Size()));
        const auto [found, added] = numbers_.try_emplace(std::move(key), values_.size());
        if (added) values_.push_back(value);
        return found->second;
    }

    // Rank of each number in sorted order; values that compare equal share a rank.
    std::vector<uint32_t> Ranks() const {
        std::vector<uint32_t> order(values_.size());
        std::iota(order.begin(), order.end(), 0u);
        auto compare = [&](uint32_t a, uint32_t b) {
            const TZDBVariant& l = values_[a];
            const TZDBVariant& r = values_[b];
            if (l.IsNull() || r.IsNull()) return l.IsNull() == r.IsNull() ? 0 : l.IsNull() ? -1 : 1;
            const int result = CompareExprValues(l, r, false, -1, false);
            return result == zcrEqual ? 0 : result == zcrLess ? -1 : 1;
        };
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
        std::vector<uint32_t> ranks(values_.size(), 0);
        uint32_t rank = 0;
        // Equal neighbours in sorted order share a rank. For example, values b, a, b are numbered
        // 0, 1, 0; they sort to a, b, so number 1 gets rank 0 and number 0 gets rank 1.
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && compare(order[i - 1], order[i]) != 0) ++rank;
            ranks[order[i]] = rank;
        }
        return ranks;
    }

private:
    std::unordered_map<std::string, uint32_t> numbers_;
    std::vector<TZDBVariant> values_;
};

} // namespace

TZDBAOSortedRows::TZDBAOSortedRows(TZDBAO& input, const std::vector<int32_t>& columns)
    : input_(input) {
    std::vector<std::unique_ptr<TZDBExprNode>> readers;
    for (int32_t column : columns)
        readers.push_back(TZDBAO::ColumnReader(input.ColumnSource(column)));
    const size_t width = columns.size();
    std::vector<TDistinctValues> distinct(width);
    const TZDBExprRow& row = input.OwnRow();
    recordSize_ = static_cast<size_t>(row.Cursor->BufferSize());
    for (input.First(); !input.Eof(); input.Next()) {
        // Each row appends its whole record buffer and, per column, the number of its value, so
        // ranks_ holds width entries per row.
        records_.insert(records_.end(), row.Record, row.Record + recordSize_);
        for (size_t i = 0; i < width; ++i)
            ranks_.push_back(distinct[i].Number(readers[i]->GetValue()));
    }
    for (size_t i = 0; i < width; ++i) {
        const std::vector<uint32_t> ranks = distinct[i].Ranks();
        // Entries i, i+width, i+2*width and so on belong to column i; each number there is
        // replaced by its rank.
        for (size_t r = i; r < ranks_.size(); r += width)
            ranks_[r] = ranks[ranks_[r]];
    }
    order_.resize(records_.size() / std::max<size_t>(recordSize_, 1));
    std::iota(order_.begin(), order_.end(), 0u);
    // The stable sort keeps input order for rows whose ranks are all equal.
    std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        return std::lexicographical_compare(
            ranks_.begin() + a * width, ranks_.begin() + (a + 1) * width,
            ranks_.begin() + b * width, ranks_.begin() + (b + 1) * width);
    });
}

void TZDBAOSortedRows::Show() {
    if (Eof())
        input_.SetNullRow(false);
    else
        input_.ShowRecord(records_.data() + order_[position_] * recordSize_);
}

void TZDBAOSortedRows::First() {
    position_ = 0;
    Show();
}

void TZDBAOSortedRows::Next() {
    if (!Eof()) ++position_;
    Show();
}

void TZDBAORowSource::First() {
    // Without an in-memory sort the input's own First is used. With one, a new sorted copy is
    // built on every First, reading the whole input again.
    if (!sortInMemory_) return input_.First();
    sorted_ = std::make_unique<TZDBAOSortedRows>(input_, columns_);
    sorted_->First();
}

void TZDBAORowSource::Next() {
    if (sorted_)
        sorted_->Next();
    else
        input_.Next();
}

void TZDBAORowSource::SetNullRow(bool null) {
    // A non-null row is shown again from the sorted copy, because the input's own row may hold
    // another record by now.
    if (sorted_ && !null)
        sorted_->Show();
    else
        input_.SetNullRow(null);
}

bool TZDBAORowSource::TakeSortFrom(TZDBAO& input) {
    if (!input.HasSortLists()) return false;
    auto* leaf = dynamic_cast<TZDBAOTable*>(&input);
    // A leaf whose index serves the order keeps its sort lists. Any other input with sort lists
    // loses them and is sorted here instead.
    if (leaf && leaf->SortServedByIndex()) return false;
    input.DropSortLists();
    return true;
}
