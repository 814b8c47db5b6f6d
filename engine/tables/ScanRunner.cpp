// Collecting the restrictions, choosing the path and the four walks.
#include "engine/tables/ScanRunner.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/ScanConditionMerge.h"
#include "engine/tables/ScanExpression.h"
#include "engine/tables/TableData.h"
#include "engine/tables/TableSession.h"

#include <cstring>
#include <optional>

namespace {

// What the access-path choice asks of the table's indexes.
class TTableStatistics : public IZDBScanStatistics {
public:
    // Answers the path chooser's questions about the table's indexes for one session.
    TTableStatistics(TZDBTableData& table, int32_t session) : table_(table), session_(session) {}

    bool Usable(int32_t indexID) override {
        const TZDBIndexDef& definition = table_.IndexManager().GetIndexDef(indexID);
        // A temporary index is usable only by the session whose SessionID it carries.
        return !definition.Temporary || definition.SessionID == session_;
    }
    int32_t KeySize(int32_t indexID) override {
        return table_.IndexManager().GetIndex(indexID).KeyRef().KeySize();
    }
    int32_t ColumnCount(int32_t indexID) override {
        return table_.IndexManager().GetIndexDef(indexID).ColumnCount();
    }
    // Gives true for a one-column index that is unique or primary, or whose field has an advanced
    // type from aftAutoInc to aftAutoIncCardinal. Multi-column indexes give false, and so does a
    // field that is not found.
    bool SingleRecordKey(int32_t indexID) override {
        const TZDBIndexDef& definition = table_.IndexManager().GetIndexDef(indexID);
        if (definition.ColumnCount() != 1) return false;
        if (definition.Unique || definition.Primary) return true;
        const TZDBFieldDef* field =
            table_.FieldManager().Fields().FindField(definition.GetColumn(0).FieldName);
        return field != nullptr && field->AdvancedFieldType >= aftAutoInc &&
               field->AdvancedFieldType <= aftAutoIncCardinal;
    }
    int64_t EstimateRange(int32_t indexID, const TZDBScanSearchCondition* lower,
                          const TZDBScanSearchCondition* upper) override {
        const TZDBRangeBound low = lower ? lower->Bound() : TZDBRangeBound();
        const TZDBRangeBound high = upper ? upper->Bound() : TZDBRangeBound();
        const TZDBIndexDef& definition = table_.IndexManager().GetIndexDef(indexID);
        // A temporary index is estimated under its owning session. A missing bound is passed as
        // null, leaving that side of the range open, and the table's record count goes along as
        // the total.
        return table_.IndexManager().GetIndex(indexID).EstimateRange(
            definition.Temporary ? definition.SessionID : session_, lower ? &low : nullptr,
            upper ? &high : nullptr, table_.RecordManager().RecordCount);
    }

private:
    TZDBTableData& table_;
    int32_t session_;
};

} // namespace

TZDBScanRunner::TZDBScanRunner(TZDBTableData& table, TZDBTableCursor& cursor,
                               IZDBScanExpression* extra)
    : table_(table), cursor_(cursor), extra_(extra), keys_(table.IndexManager()) {
    // Every index and record access needs the session's ID, so a cursor without a session is
    // refused at construction.
    if (cursor.Session == nullptr) throw EZDBException("Nil pointer occured", 10003);
    session_ = cursor.Session->SessionID();
    // The scratch buffer is exactly one memory record long. Collect uses its size as the minimum
    // length of an index condition's key buffer.
    candidate_.assign(static_cast<size_t>(table.RecordManager().MemoryRecordSize), 0);
}

bool TZDBScanRunner::Restricted(const TZDBTableCursor& cursor) {
    // A range counts only when the cursor has an index; Collect likewise ignores a range when
    // there is no index.
    return cursor.Filter || cursor.FilterExpression != nullptr || cursor.Condition != nullptr ||
           !cursor.SearchConditions.Empty() || (cursor.IndexID != -1 && cursor.Range.Active());
}

int32_t TZDBScanRunner::IndexSession(int32_t indexID) {
    const TZDBIndexDef& definition = table_.IndexManager().GetIndexDef(indexID);
    // A temporary index is read under the session that owns it; every other index is read under
    // the runner's session.
    return definition.Temporary ? definition.SessionID : session_;
}

void TZDBScanRunner::Collect() {
    // This runs once per runner, and later calls keep the merged conditions and the empty flag
    // from the first call.
    if (collected_) return;
    collected_ = true;
    // The cursor's conditions are copied, so adding expressions and range bounds leaves the cursor
    // unchanged.
    TZDBScanSearchConditionArray all = cursor_.SearchConditions;
    if (extra_ != nullptr) all.AddExpression(extra_);
    if (cursor_.FilterExpression != nullptr) all.AddExpression(cursor_.FilterExpression);
    if (cursor_.Condition != nullptr) all.AddExpression(cursor_.Condition);
    const TZDBScanRange& range = cursor_.Range;
    // The range start becomes a lower bound on the cursor's index: soGreater when exclusive, else
    // soGreaterOrEqual. The end below becomes soLess or soLessOrEqual in the same way.
    if (cursor_.IndexID != -1 && range.HasStart)
        all.AddIndexCondition({cursor_.IndexID, range.StartExclusive ? soGreater : soGreaterOrEqual,
                               range.StartKey.data(), static_cast<int32_t>(range.StartKey.size()),
                               range.StartKeyFieldCount});
    if (cursor_.IndexID != -1 && range.HasEnd)
        all.AddIndexCondition({cursor_.IndexID, range.EndExclusive ? soLess : soLessOrEqual,
                               range.EndKey.data(), static_cast<int32_t>(range.EndKey.size()),
                               range.EndKeyFieldCount});
    // Derivation runs after every expression has been added, so each of them can contribute index
    // conditions on any index usable by the session.
    all.DeriveIndexConditions(table_.IndexManager().Indexes(), session_);
    // Keys are read at the fields' offsets: a key shorter than a record is refused.
    for (int32_t i = 0; i < all.Count(); ++i) {
        const TZDBScanSearchCondition& condition = all.Item(i);
        if (condition.IsIndexCondition() && condition.KeyBuffer.size() < candidate_.size())
            throw EZDBException(10388, "Invalid scan condition - indexID = %d, count = %d",
                                {condition.IndexID, all.Count()});
    }
    // When MergeScanConditions returns false, empty_ is set. It then ends every fetch with EOF or
    // BOF, makes Passes refuse every record, and leaves the bitmap as Start made it.
    empty_ = !MergeScanConditions(all, keys_, conditions_);
}

TZDBScanCostInputs TZDBScanRunner::CostInputs(bool forward, bool fromStart) const {
    TZDBScanCostInputs inputs;
    TZDBBaseRecordManager& records = table_.RecordManager();
    inputs.RecordCount = records.RecordCount;
    inputs.RecordSize = records.MemoryRecordSize;
    // The value is kept at least 1, so a header as large as the page cannot give a zero or
    // negative data size.
    inputs.PageDataSize = std::max(1, table_.Pages().PageSize() - table_.Pages().HeaderSize());
    inputs.CursorIndexID = cursor_.IndexID;
    // Only the cursor's Filter callback counts as other tests here; expressions are already among
    // the conditions.
    inputs.OtherTests = static_cast<bool>(cursor_.Filter);
    inputs.Forward = forward;
    // Records already behind the scan: a scan backward has those after the current one left
    // behind it.
    if (fromStart || cursor_.BeforeFirst || cursor_.AfterLast) return inputs;
    const int64_t position = records.ApproximatePosition(session_, cursor_.RecordID);
    // Example: with 1000 records and the cursor at approximate position 300, a forward scan has
    // 300 records behind it and a backward scan has 700.
    inputs.CurrentPosition = forward ? position : records.RecordCount - position;
    return inputs;
}

void TZDBScanRunner::Choose(bool forward, bool fromStart) {
    // Resolved flags and answered parts belong to the previous choice. Both are reset so that a
    // new direction or position starts with nothing resolved.
    for (int32_t i = 0; i < conditions_.Count(); ++i)
        conditions_.Item(i).Resolved = false;
    answered_.clear();
    TTableStatistics statistics(table_, session_);
    path_ = ChooseScanPath(conditions_, CostInputs(forward, fromStart), statistics);
    if (path_.IndexID == -1) return;
    // Any temporary index that fell behind the table is rebuilt before an index range is walked.
    table_.IndexManager().RebuildStaleTemporaryIndexes(session_);
    // The range walk enforces the Start and End bounds itself, so Passes skips them. Their Answers
    // are gathered for EvaluateRest.
    conditions_.Item(path_.Start).Resolved = true;
    if (path_.End != -1) conditions_.Item(path_.End).Resolved = true;
    for (int32_t bound : {path_.Start, path_.End})
        if (bound != -1) {
            const std::vector<const void*>& answers = conditions_.Item(bound).Answers;
            answered_.insert(answered_.end(), answers.begin(), answers.end());
        }
}

bool TZDBScanRunner::Passes(const uint8_t* record) {
    Collect();
    if (empty_) return false;
    // Conditions are tested in merged order and stop at the first failure. The cursor's Filter
    // callback runs last, only after every condition has passed.
    for (const TZDBScanSearchCondition& condition : conditions_.Items()) {
        if (condition.Resolved) continue;
        // An expression is evaluated in full when no range bound answers part of it; otherwise
        // only the part the answered pieces leave is evaluated.
        if (condition.IsIndexCondition() ? !keys_.Satisfies(record, condition)
            : answered_.empty()          ? !condition.Expression->Evaluate(record)
                                         : !condition.Expression->EvaluateRest(record, answered_))
            return false;
    }
    return !cursor_.Filter || cursor_.Filter(record);
}

void TZDBScanRunner::ReadCandidate(const TZDBRecordID& id) {
    if (!table_.RecordManager().ReadRecord(session_, id, candidate_.data()))
        throw EZDBException("Cannot retreive record for index", 20253);
}

bool TZDBScanRunner::ReadCurrent(const TZDBRecordID& id) {
    // The buffer is reset to a zeroed record of memory record size before each read.
    current_.assign(candidate_.size(), 0);
    return table_.RecordManager().ReadRecord(session_, id, current_.data());
}

void TZDBScanRunner::Found(TZDBGetRecordRequest& request, const TZDBRecordID& id,
                           const std::vector<uint8_t>& record) {
    // The whole memory record is copied, so a non-null Buffer must hold MemoryRecordSize bytes.
    if (request.Buffer != nullptr) std::memcpy(request.Buffer, record.data(), record.size());
    request.RecordID = id;
    request.BeforeFirst = false;
    request.AfterLast = false;
    request.Result = grrFound;
}

bool TZDBScanRunner::RangeFirst(TZDBRangeSearchState& state, bool forward,
                                const uint8_t* currentRecord, const TZDBRecordID* current,
                                TZDBRecordID& id) {
    const TZDBScanSearchCondition& startCondition = conditions_.Item(path_.Start);
    const TZDBRangeBound start = startCondition.Bound();
    TZDBRangeBound end;
    // Without an End condition the range is open at its far side, which is passed as null.
    if (path_.End != -1) end = conditions_.Item(path_.End).Bound();
    return table_.IndexManager()
        .GetIndex(path_.IndexID)
        .RangeFirst(IndexSession(path_.IndexID), state, forward, &start,
                    path_.End != -1 ? &end : nullptr, currentRecord, current, id);
}

void TZDBScanRunner::ForEachCandidate(const std::function<bool(const TZDBRecordID&)>& visit) {
    TZDBRangeSearchState state;
    TZDBRecordID id;
    TZDBBTreeRecordIndex& index = table_.IndexManager().GetIndex(path_.IndexID);
    const int32_t session = IndexSession(path_.IndexID);
    // Candidates are always visited forward from the range start, and the visitor decides which of
    // them to keep.
    for (bool more = RangeFirst(state, true, nullptr, nullptr, id); more;
         more = index.RangeNext(session, state, id))
        if (!visit(id)) return;
}

void TZDBScanRunner::Fetch(TZDBGetRecordRequest& request) {
    // A grmCurrent request goes straight to the table, with no test of the restrictions.
    if (request.Mode == grmCurrent) {
        table_.StepRecord(cursor_, request);
        return;
    }
    const bool forward = request.Mode == grmNext;
    Collect();
    // Moving next from after the last record (prior from before the first) finds nothing.
    if (empty_ || (forward ? request.AfterLast : request.BeforeFirst)) {
        request.Result = forward ? grrEOF : grrBOF;
        return;
    }
    // The path is chosen again on every fetch, because the cost inputs depend on the direction and
    // on the cursor's position.
    Choose(forward);
    // With no index path, the walk steps in cursor order and tests each record. On the cursor's
    // own index, it walks the range from the current record. On another index, it visits every
    // candidate and keeps the nearest one after the current record: by record ID when the cursor
    // has no index, else by key path in the cursor's index.
    if (path_.IndexID == -1)
        WalkCursorOrder(request);
    else if (path_.IndexID == cursor_.IndexID)
        WalkOwnIndex(request, forward);
    else if (cursor_.IndexID == -1)
        WalkRangeByRecordID(request, forward);
    else
        WalkRangeByCursorIndex(request, forward);
}

void TZDBScanRunner::WalkCursorOrder(TZDBGetRecordRequest& request) {
    for (;;) {
        table_.StepRecord(cursor_, request);
        // A record that does not pass is skipped by stepping again. The end flags are cleared so
        // the next step continues from that record instead of from an end.
        if (request.Result != grrFound || Passes(request.Buffer)) return;
        request.BeforeFirst = false;
        request.AfterLast = false;
    }
}

void TZDBScanRunner::WalkOwnIndex(TZDBGetRecordRequest& request, bool forward) {
    // A request at either end starts the range at its first entry in the direction; otherwise the
    // walk resumes from the current record's place in the index.
    const bool continuing = !request.BeforeFirst && !request.AfterLast;
    if (continuing) {
        // A current record the index no longer holds has no place to resume from.
        TZDBKeyPath at;
        if (!ReadCurrent(request.RecordID) ||
            !table_.IndexManager()
                 .GetIndex(path_.IndexID)
                 .FindRecord(IndexSession(path_.IndexID), current_.data(), request.RecordID, at)) {
            request.Result = grrNotFound;
            return;
        }
    }
    TZDBRangeSearchState state;
    TZDBRecordID id;
    TZDBBTreeRecordIndex& index = table_.IndexManager().GetIndex(path_.IndexID);
    const int32_t session = IndexSession(path_.IndexID);
    // The resume point is found from the current record as stored, read into current_, not from
    // the request's buffer.
    for (bool more = RangeFirst(state, forward, continuing ? current_.data() : nullptr,
                                continuing ? &request.RecordID : nullptr, id);
         more; more = index.RangeNext(session, state, id)) {
        ReadCandidate(id);
        if (Passes(candidate_.data())) {
            Found(request, id, candidate_);
            return;
        }
    }
    // Running off the range reports EOF when moving forward and BOF when moving backward.
    request.Result = forward ? grrEOF : grrBOF;
}

void TZDBScanRunner::WalkRangeByRecordID(TZDBGetRecordRequest& request, bool forward) {
    const bool continuing = !request.BeforeFirst && !request.AfterLast;
    const TZDBRecordID current = request.RecordID;
    TZDBBaseRecordManager& records = table_.RecordManager();
    // The passing candidate nearest after the current record in the direction.
    auto after = [&](const TZDBRecordID& a, const TZDBRecordID& b) {
        const int order = records.CompareRecordIDs(a, b);
        return forward ? order > 0 : order < 0;
    };
    std::optional<TZDBRecordID> best;
    std::vector<uint8_t> bestRecord;
    ForEachCandidate([&](const TZDBRecordID& id) {
        // A candidate is skipped unless it lies past the current record and is nearer than the
        // best so far; this is checked before any read. Example: moving forward from ID 10 over
        // 15, 12, 20, 15 becomes best, 12 replaces it, and 20 is skipped.
        if ((continuing && !after(id, current)) || (best && !after(*best, id))) return true;
        ReadCandidate(id);
        if (!Passes(candidate_.data())) return true;
        best = id;
        bestRecord = candidate_;
        // A single-record path stops at the first passing candidate. Otherwise every candidate
        // must be seen, because the range's order is not record order.
        return !path_.SingleRecord;
    });
    if (best)
        Found(request, *best, bestRecord);
    else
        request.Result = forward ? grrEOF : grrBOF;
}

void TZDBScanRunner::WalkRangeByCursorIndex(TZDBGetRecordRequest& request, bool forward) {
    const bool continuing = !request.BeforeFirst && !request.AfterLast;
    TZDBBTreeRecordIndex& order = table_.IndexManager().GetIndex(cursor_.IndexID);
    const int32_t orderSession = IndexSession(cursor_.IndexID);
    TZDBKeyPath current;
    if (continuing &&
        (!ReadCurrent(request.RecordID) ||
         !order.FindRecord(orderSession, current_.data(), request.RecordID, current))) {
        request.Result = grrNotFound;
        return;
    }
    auto after = [&](const TZDBKeyPath& a, const TZDBKeyPath& b) {
        const int r = order.ComparePaths(a, b);
        return forward ? r > 0 : r < 0;
    };
    std::optional<TZDBKeyPath> best;
    TZDBRecordID bestID;
    std::vector<uint8_t> bestRecord;
    ForEachCandidate([&](const TZDBRecordID& id) {
        // Each candidate is read even when it will be skipped, because its key path in the
        // cursor's index comes from its record. A candidate that index cannot find raises 20296.
        ReadCandidate(id);
        TZDBKeyPath at;
        if (!order.FindRecord(orderSession, candidate_.data(), id, at))
            throw EZDBException(20296, "Cannot find record position in index %d, RecordID = %d %d",
                                {cursor_.IndexID, id.PageNo, static_cast<int32_t>(id.Slot)});
        // The same nearest-after selection as by record ID, here comparing key paths in the
        // cursor's index, so candidates with equal keys keep their index order.
        if ((continuing && !after(at, current)) || (best && !after(*best, at))) return true;
        if (!Passes(candidate_.data())) return true;
        best = at;
        bestID = id;
        bestRecord = candidate_;
        return !path_.SingleRecord;
    });
    if (best)
        Found(request, bestID, bestRecord);
    else
        request.Result = forward ? grrEOF : grrBOF;
}
