/*
 * Combines two inputs row by row. The constructor pairs their shown columns and builds the output
 * column links; unless the kind is UNION ALL, it also asks each input to order itself on the
 * paired columns. Open then decides, input by input, whether that order must come from an
 * in-memory sort. PrepareRows builds TRows, whose readers and row sources bind to the inputs'
 * columns. DoFirst and DoNext step TRows, which merges the two ordered streams and records in
 * side_ which input holds the current row; ColumnSource uses that side to read a pair's value
 * before materialization.
 */
#include "sql/operators/AOUnion.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "platform/text/CaseMap.h"
#include "sql/ExprCompare.h"
#include "sql/operators/SortedRows.h"

#include <algorithm>

namespace {

// Values of these types have no order: they cannot be sorted or compared.
bool Incomparable(uint8_t type) {
    return IsAdvancedBytesType(type) || IsAdvancedBlobType(type) || type == aftGuid;
}

} // namespace

// The rows of the combination, one at a time from the two sorted inputs (UNION ALL: the left
// input's rows, then the right's, unsorted).
class TZDBAOUnion::TRows {
public:
    // Each pair i gets a reader on its left and its right column, so Compare reads leftValues_[i]
    // against rightValues_[i]. The row sources sort in memory only where Open set sortLeft_ or
    // sortRight_.
    explicit TRows(TZDBAOUnion& set)
        : set_(set), left_(*set.Left(), set.leftColumns_, set.sortLeft_),
          right_(*set.Right(), set.rightColumns_, set.sortRight_) {
        for (size_t i = 0; i < set.leftColumns_.size(); ++i) {
            leftValues_.push_back(
                TZDBAO::ColumnReader(set.Left()->ColumnSource(set.leftColumns_[i])));
            rightValues_.push_back(
                TZDBAO::ColumnReader(set.Right()->ColumnSource(set.rightColumns_[i])));
        }
    }

    void First() {
        // A kind above EXCEPT is refused here, when rows are first asked for, not in the
        // constructor.
        if (set_.kind_ > ukExcept)
            throw EZDBException(10336, "Invalid union type = %d", {set_.kind_});
        left_.First();
        right_.First();
        // Cleared so that the first Produce does not move an input past its first row.
        pending_ = nullptr;
        Produce();
    }
    void Next() { Produce(); }
    bool Eof() const { return done_; }

private:
    // The current rows compared pair by pair, with case, two NULLs equal and NULL first.
    int Compare() {
        // Stops at the first pair that differs; 0 means every paired value is equal.
        for (size_t i = 0; i < leftValues_.size(); ++i) {
            const TZDBVariant& l = leftValues_[i]->GetValue();
            const TZDBVariant& r = rightValues_[i]->GetValue();
            if (l.IsNull() || r.IsNull()) {
                if (l.IsNull() != r.IsNull()) return l.IsNull() ? -1 : 1;
                continue;
            }
            const int result = CompareExprValues(l, r, false, -1, false);
            if (result == zcrLess) return -1;
            if (result == zcrGreater) return 1;
        }
        return 0;
    }

    void Deliver(TZDBAORowSource& input) {
        // side_ tells CurrentSide and ColumnSource which input's columns hold the current row.
        set_.side_ = &input == &left_ ? 0 : 1;
        pending_ = &input;
    }

    void Produce() {
        // The input whose row was delivered last moves on only now, so its row stays shown while
        // the caller reads it.
        if (pending_) pending_->Next();
        pending_ = nullptr;
        done_ = false;
        for (;;) {
            const bool leftEnd = left_.Eof();
            const bool rightEnd = right_.Eof();
            if (set_.kind_ == ukUnion) {
                if (leftEnd && rightEnd) break;
                // For UNION ALL, or once one input is used up, rows come from the left until it
                // ends, then from the right.
                if (set_.all_ || leftEnd || rightEnd) return Deliver(leftEnd ? right_ : left_);
                // Right rows equal to the current left row are passed over, the left row standing
                // for them. For example, left 1,3 and right 1,2 give 1 (right moves to 2), then 2,
                // then 3 (right at its end).
                while (!right_.Eof() && Compare() == 0)
                    right_.Next();
                if (right_.Eof() || Compare() <= 0) return Deliver(left_);
                return Deliver(right_);
            }
            if (leftEnd) break;
            if (set_.kind_ == ukIntersect) {
                if (rightEnd) break;
                const int order = Compare();
                // A match delivers the left row. Otherwise the input with the smaller row moves
                // on, since nothing equal to that row can follow in the other sorted input.
                if (order == 0) return Deliver(left_);
                (order < 0 ? left_ : right_).Next();
                continue;
            }
            // EXCEPT: left rows without an equal right row.
            const int order = rightEnd ? -1 : Compare();
            if (order < 0) return Deliver(left_);
            (order == 0 ? left_ : right_).Next();
        }
        // Reached only when no further row can be delivered for this kind.
        done_ = true;
    }

    TZDBAOUnion& set_;
    TZDBAORowSource left_;
    TZDBAORowSource right_;
    std::vector<std::unique_ptr<TZDBExprNode>> leftValues_;
    std::vector<std::unique_ptr<TZDBExprNode>> rightValues_;
    // The input whose row was delivered: it moves on before the next row.
    TZDBAORowSource* pending_ = nullptr;
    bool done_ = true;
};

TZDBAOUnion::TZDBAOUnion(std::unique_ptr<TZDBAO> left, std::unique_ptr<TZDBAO> right, uint8_t kind,
                         bool all, bool corresponding, const std::vector<std::string>& names,
                         const TZDBAOContext& context)
    : TZDBAO(context), kind_(kind), all_(all) {
    left_ = std::move(left);
    right_ = std::move(right);
    PairColumns(corresponding, names);
    // Only UNION ALL keeps the inputs unsorted; every other kind merges ordered inputs.
    const bool sorted = !(kind_ == ukUnion && all_);
    std::string leftNames;
    std::string rightNames;
    for (size_t i = 0; i < leftColumns_.size(); ++i) {
        const TZDBFieldLink& l = left_->FieldLink(leftColumns_[i]);
        const TZDBFieldLink& r = right_->FieldLink(rightColumns_[i]);
        // Checked only when sorting, because UNION ALL never compares values.
        if (sorted && (Incomparable(l.DataType) || Incomparable(r.DataType)))
            throw EZDBException(10341,
                                "Column '%s' cannot be compared in UNION, INTERSECT or EXCEPT",
                                {l.OutputName()});
        TZDBFieldLink link;
        link.FieldName = l.OutputName();
        link.TableName = l.TableName;
        link.TableAlias = l.TableAlias;
        link.TakeTypeOf(l);
        // For example, a left size of 10 and a right size of 20 give 20, so no right value is cut.
        link.Size = std::max(l.Size, r.Size);
        links_.push_back(std::move(link));
        // The paired names joined by ';' (e.g. "a;b") become each input's sort list.
        leftNames += (i ? ";" : "") + l.OutputName();
        rightNames += (i ? ";" : "") + r.OutputName();
    }
    if (sorted) {
        left_->SetOrderBy(leftNames, "", "");
        right_->SetOrderBy(rightNames, "", "");
    }
}

TZDBAOUnion::~TZDBAOUnion() = default;

void TZDBAOUnion::PairColumns(bool corresponding, const std::vector<std::string>& names) {
    const std::vector<int32_t> leftShown = left_->VisibleColumns();
    const std::vector<int32_t> rightShown = right_->VisibleColumns();
    auto shownNamed = [](TZDBAO& input, const std::vector<int32_t>& shown,
                         const std::string& name) {
        for (int32_t column : shown)
            if (AnsiSameText(input.FieldLink(column).OutputName(), name)) return column;
        return -1;
    };
    if (!corresponding) {
        // Pairs by position up to the shorter list: 3 left and 2 right shown columns give 2 pairs,
        // and the third left column is dropped.
        for (size_t i = 0; i < std::min(leftShown.size(), rightShown.size()); ++i) {
            leftColumns_.push_back(leftShown[i]);
            rightColumns_.push_back(rightShown[i]);
        }
    } else {
        std::vector<std::string> wanted = names;
        // Without a BY list, the left input's shown output names are tried in order.
        if (wanted.empty())
            for (int32_t column : leftShown)
                wanted.push_back(left_->FieldLink(column).OutputName());
        for (const std::string& name : wanted) {
            const int32_t l = shownNamed(*left_, leftShown, name);
            const int32_t r = shownNamed(*right_, rightShown, name);
            // A name that either input lacks is skipped. Each match takes the first shown column
            // whose output name AnsiSameText accepts.
            if (l < 0 || r < 0) continue;
            leftColumns_.push_back(l);
            rightColumns_.push_back(r);
        }
    }
    if (leftColumns_.empty()) throw EZDBException(10339, "Empty field list, item count = %d", {0});
}

void TZDBAOUnion::Open(bool materialize, TZDBAO* outerAO, TZDBCursor* outerCursor) {
    // Decided before the base Open; the flags are read when PrepareRows builds TRows.
    sortLeft_ = TZDBAORowSource::TakeSortFrom(*left_);
    sortRight_ = TZDBAORowSource::TakeSortFrom(*right_);
    TZDBAO::Open(materialize, outerAO, outerCursor);
}

void TZDBAOUnion::PrepareRows() {
    // Without ALL the combination is a set: repeats go while materializing.
    if (!all_) distinct_ = true;
    rows_ = std::make_unique<TRows>(*this);
}

void TZDBAOUnion::DoFirst() {
    rows_->First();
}

void TZDBAOUnion::DoNext() {
    rows_->Next();
}

bool TZDBAOUnion::DoEof() {
    return rows_->Eof();
}

int64_t TZDBAOUnion::DoGetRecordCount() {
    return 0;
}

bool TZDBAOUnion::PushCondition(std::unique_ptr<TZDBExpression>&) {
    return false;
}

TZDBExprColumnSource TZDBAOUnion::ColumnSource(int32_t column, int side) const {
    // Once materialized, the result table's own column is used. Before that, the pair's column in
    // the input on the given side is used (0 left, otherwise right).
    if (IsMaterialized()) return TZDBAO::ColumnSource(column, side);
    FieldLink(column);
    const size_t pair = static_cast<size_t>(column);
    return side == 0 ? Left()->ColumnSource(leftColumns_[pair])
                     : Right()->ColumnSource(rightColumns_[pair]);
}
