#include "sql/operators/AOJoin.h"

#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "platform/text/CaseMap.h"
#include "sql/ExprCompare.h"
#include "sql/operators/JoinConditions.h"
#include "sql/operators/SortedRows.h"

// The merge of the two sorted inputs, one joined row at a time. The right rows whose join
// values equal the current left row's form a run; the run's records are kept (copies of the
// right input's record buffer) so that every further left row with the same values walks it
// again. A join without join columns has one run: the whole right input.
class TZDBAOJoin::TMerge {
public:
    TMerge(TZDBAOJoin& join)
        : join_(join), left_(*join.Left(), join.leftColumns_, join.sortLeft_),
          right_(*join.Right(), join.rightColumns_, join.sortRight_) {
        preserveLeft_ = join.kind_ == jkLeftOuter || join.kind_ == jkFullOuter;
        preserveRight_ = join.kind_ == jkRightOuter || join.kind_ == jkFullOuter;
        for (size_t i = 0; i < join.leftColumns_.size(); ++i) {
            leftKeys_.push_back(
                TZDBAO::ColumnReader(join.Left()->ColumnSource(join.leftColumns_[i])));
            rightKeys_.push_back(
                TZDBAO::ColumnReader(join.Right()->ColumnSource(join.rightColumns_[i])));
        }
    }

    void First() {
        left_.First();
        right_.First();
        phase_ = phCompare;
        pending_ = paNone;
        Produce();
    }
    void Next() { Produce(); }
    bool Eof() const { return phase_ == phDone; }

private:
    enum TPhase : uint8_t { phCompare, phRun, phRunUnmatched, phDone };
    enum TPending : uint8_t { paNone, paLeft, paRight };

    // Compares the current rows' join values: <0 left smaller (or a NULL on the left), >0 right
    // smaller (or a NULL on the right), 0 equal. A NULL matches nothing.
    int CompareKeys() {
        for (auto& key : leftKeys_)
            if (key->GetValue().IsNull()) return -1;
        for (auto& key : rightKeys_)
            if (key->GetValue().IsNull()) return 1;
        for (size_t i = 0; i < leftKeys_.size(); ++i) {
            int result;
            try {
                result = CompareExprValues(leftKeys_[i]->GetValue(), rightKeys_[i]->GetValue(),
                                           false, -1, false);
            } catch (const EZDBException& e) {
                throw EZDBException(10328, "Cannot compare values for fields: %s, %s. Error: %s",
                                    {join_.Left()->FieldLink(join_.leftColumns_[i]).OutputName(),
                                     join_.Right()->FieldLink(join_.rightColumns_[i]).OutputName(),
                                     e.Message()});
            }
            if (result == zcrLess) return -1;
            if (result == zcrGreater) return 1;
        }
        return 0;
    }

    // Whether the current pair satisfies the rest of the ON condition.
    bool RestHolds() { return !join_.onRest_ || join_.onRest_->GetBooleanValue(); }

    // Sets the rows of the next joined row; phDone when there is none.
    void Produce() {
        if (pending_ == paLeft) left_.Next();
        if (pending_ == paRight) right_.Next();
        pending_ = paNone;
        left_.SetNullRow(false);
        right_.SetNullRow(false);
        for (;;) {
            switch (phase_) {
            case phDone:
                return;
            case phRun:
                if (WalkRun()) return;
                break;
            case phRunUnmatched:
                while (unmatched_ < run_.size()) {
                    const size_t i = unmatched_++;
                    if (runMatched_[i]) continue;
                    right_.ShowRecord(run_[i].data());
                    left_.SetNullRow(true);
                    return;
                }
                phase_ = phCompare;
                break;
            case phCompare:
                if (CompareStep()) return;
                break;
            }
        }
    }

    // The next pair of the current left row and the run; false when the run moved on.
    bool WalkRun() {
        while (runPos_ < run_.size()) {
            const size_t i = runPos_++;
            right_.ShowRecord(run_[i].data());
            if (!RestHolds()) continue;
            runMatched_[i] = true;
            leftMatched_ = true;
            return true;
        }
        if (!leftMatched_ && preserveLeft_) {
            leftMatched_ = true;
            right_.SetNullRow(true);
            return true;
        }
        right_.SetNullRow(false);
        left_.Next();
        if (!left_.Eof()) {
            right_.ShowRecord(run_.front().data());
            const bool same = CompareKeys() == 0;
            right_.SetNullRow(false);
            if (same) {
                runPos_ = 0;
                leftMatched_ = false;
                return false;
            }
        }
        unmatched_ = 0;
        phase_ = preserveRight_ ? phRunUnmatched : phCompare;
        return false;
    }

    // Compares the current rows: delivers an unmatched row, skips one, or starts a run.
    bool CompareStep() {
        const bool leftEnd = left_.Eof();
        const bool rightEnd = right_.Eof();
        if (leftEnd && (rightEnd || !preserveRight_)) {
            phase_ = phDone;
            return false;
        }
        if (rightEnd && !preserveLeft_) {
            phase_ = phDone;
            return false;
        }
        const int order = leftEnd ? 1 : rightEnd ? -1 : CompareKeys();
        if (order < 0) {
            if (!preserveLeft_) {
                left_.Next();
                return false;
            }
            right_.SetNullRow(true);
            pending_ = paLeft;
            return true;
        }
        if (order > 0) {
            if (!preserveRight_) {
                right_.Next();
                return false;
            }
            left_.SetNullRow(true);
            pending_ = paRight;
            return true;
        }
        StartRun();
        return false;
    }

    // The right rows whose join values equal the current left row's (all of them without join
    // columns), kept as record copies.
    void StartRun() {
        run_.clear();
        const TZDBExprRow& row = right_.OwnRow();
        const size_t size = static_cast<size_t>(row.Cursor->BufferSize());
        do {
            run_.emplace_back(row.Record, row.Record + size);
            right_.Next();
        } while (!right_.Eof() && CompareKeys() == 0);
        runMatched_.assign(run_.size(), false);
        runPos_ = 0;
        leftMatched_ = false;
        phase_ = phRun;
    }

    TZDBAOJoin& join_;
    TZDBAORowSource left_;
    TZDBAORowSource right_;
    bool preserveLeft_ = false;
    bool preserveRight_ = false;
    std::vector<std::unique_ptr<TZDBExprNode>> leftKeys_;
    std::vector<std::unique_ptr<TZDBExprNode>> rightKeys_;
    TPhase phase_ = phDone;
    TPending pending_ = paNone;
    std::vector<std::vector<uint8_t>> run_;
    std::vector<bool> runMatched_;
    size_t runPos_ = 0;
    size_t unmatched_ = 0;
    bool leftMatched_ = false;
};

TZDBAOJoin::TZDBAOJoin(std::unique_ptr<TZDBAO> left, std::unique_ptr<TZDBAO> right, uint8_t kind,
                       bool natural, const std::vector<std::string>& usingNames,
                       std::unique_ptr<TZDBExpression> on, const TZDBAOContext& context)
    : TZDBAO(context), kind_(kind) {
    left_ = std::move(left);
    right_ = std::move(right);
    TakeColumnsOf(*left_);
    TakeColumnsOf(*right_);
    std::vector<std::string> names = usingNames;
    if (natural)
        for (int32_t column : left_->VisibleColumns()) {
            const std::string& name = left_->FieldLink(column).OutputName();
            if (!right_->FindColumns(name, "").empty()) names.push_back(name);
        }
    for (size_t i = 0; i < names.size(); ++i)
        AddJoinPair(names[i], names[i], static_cast<int32_t>(i));
    if (on) TakeOnCondition(std::move(on));
    SortInputs();
}

TZDBAOJoin::~TZDBAOJoin() = default;

void TZDBAOJoin::AddJoinPair(const std::string& leftName, const std::string& rightName, int32_t i) {
    const std::vector<int32_t> inLeft = left_->FindColumns(leftName, "");
    const std::vector<int32_t> inRight = right_->FindColumns(rightName, "");
    if (inLeft.empty())
        throw EZDBException(10331,
                            "Invalid field for join operation. Table name = '%s', FieldName = "
                            "'%s', i = %d, FieldExists = %d",
                            {"", leftName, i, 0});
    if (inRight.empty())
        throw EZDBException(10332,
                            "Invalid field for join operation. Table name = '%s', FieldName = "
                            "'%s', i = %d, FieldExists = %d",
                            {"", rightName, i, 0});
    leftColumns_.push_back(inLeft.front());
    rightColumns_.push_back(inRight.front());
}

void TZDBAOJoin::TakeOnCondition(std::unique_ptr<TZDBExpression> on) {
    // An ON part that reads one input only may filter that input before the join, except the
    // preserved side of an outer join, whose rows all come out.
    const bool intoLeft = kind_ == jkCross || kind_ == jkInner || kind_ == jkRightOuter;
    const bool intoRight = kind_ == jkCross || kind_ == jkInner || kind_ == jkLeftOuter;
    for (std::unique_ptr<TZDBExpression>& part : on->SplitAnd()) {
        TZDBJoinPair pair;
        if (FindJoinEquality(*part, *left_, *right_, pair)) {
            leftColumns_.push_back(pair.LeftColumn);
            rightColumns_.push_back(pair.RightColumn);
            continue;
        }
        if (intoLeft && ReadsOnly(*part, *left_) && left_->PushCondition(part)) continue;
        if (intoRight && ReadsOnly(*part, *right_) && right_->PushCondition(part)) continue;
        if (!CanEvaluate(*part))
            throw EZDBException("ON condition for JOIN is not applicable", 20270);
        if (onRest_)
            onRest_->MergeAnd(*part);
        else
            onRest_ = std::move(part);
    }
}

void TZDBAOJoin::SortInputs() {
    if (leftColumns_.empty()) return;
    std::string leftNames;
    std::string rightNames;
    for (size_t i = 0; i < leftColumns_.size(); ++i) {
        leftNames += (i ? ";" : "") + left_->FieldLink(leftColumns_[i]).OutputName();
        rightNames += (i ? ";" : "") + right_->FieldLink(rightColumns_[i]).OutputName();
    }
    left_->SetOrderBy(leftNames, "", "");
    right_->SetOrderBy(rightNames, "", "");
}

void TZDBAOJoin::Open(bool materialize, TZDBAO* outerAO, TZDBCursor* outerCursor) {
    sortLeft_ = TZDBAORowSource::TakeSortFrom(*left_);
    sortRight_ = TZDBAORowSource::TakeSortFrom(*right_);
    TZDBAO::Open(materialize, outerAO, outerCursor);
}

void TZDBAOJoin::PrepareRows() {
    if (onRest_) BindExpression(*onRest_);
    merge_ = std::make_unique<TMerge>(*this);
}

void TZDBAOJoin::DoFirst() {
    merge_->First();
}

void TZDBAOJoin::DoNext() {
    merge_->Next();
}

bool TZDBAOJoin::DoEof() {
    return merge_->Eof();
}

int64_t TZDBAOJoin::DoGetRecordCount() {
    return 0;
}

bool TZDBAOJoin::MayPushInto(const TZDBAO& child) const {
    // A WHERE part never filters the inner side of an outer join: its unmatched rows would
    // come out with NULLs instead of going.
    if (kind_ == jkFullOuter) return false;
    if (kind_ == jkLeftOuter) return &child == left_.get();
    if (kind_ == jkRightOuter) return &child == right_.get();
    return true;
}
