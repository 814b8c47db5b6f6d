#pragma once
// TZDBScanRunner: one filtered scan of a table for a cursor. It turns the cursor's restrictions
// (index conditions it was given, filter expression, SQL condition, range, and any extra
// expression such as a locate's) into merged scan conditions, chooses the access path, and
// walks it: in the cursor's own order testing every record, or through an index range testing
// only what the range does not answer. It also keeps the cursor's record bitmap, from which a
// restricted cursor's record count and RecNo come.
//
// Contract:
// - Made per operation under the database data's lock (the table data's callers hold it).
// - Moving resumes right after the cursor's record in its order (by the index key path, so
//   records with equal keys are neither skipped nor repeated).
// - Contradicting conditions end a scan before any record is read.
#include "engine/tables/GetRecordRequest.h"
#include "engine/tables/ScanAccessPath.h"
#include "engine/tables/ScanKeyCompare.h"
#include "engine/tables/ScanSearchConditionArray.h"

#include <cstdint>
#include <functional>
#include <vector>

class IZDBScanExpression;
class TZDBBTreeRecordIndex;
class TZDBTableData;
struct TZDBRangeSearchState;
struct TZDBTableCursor;

class TZDBScanRunner {
public:
    // `extra` is one more expression to satisfy (a locate's), not owned.
    TZDBScanRunner(TZDBTableData& table, TZDBTableCursor& cursor,
                   IZDBScanExpression* extra = nullptr);

    // Whether anything restricts the records the cursor sees.
    static bool Restricted(const TZDBTableCursor& cursor);

    // One move (next or prior) from the request's position to the next record that passes.
    void Fetch(TZDBGetRecordRequest& request);
    // Whether a memory record passes every restriction.
    bool Passes(const uint8_t* record);

    // From the record bitmap, rebuilt when it is not current.
    int64_t RecordCount();
    // -1 before the first or after the last record, or on a record that does not pass.
    int64_t RecNo();
    // Moves to the n-th passing record (the last one when n is above the count).
    void SetRecNo(int64_t recNo);

    // Bitmap upkeep around a change of the cursor's record: whether the bitmap was current
    // before the change; after it, the record's bit follows its new state (index mode just
    // invalidates). A bitmap that was not current is left to be rebuilt.
    bool BitmapCurrent() const;
    // The record's position before a delete (-1 when the bitmap will not need it).
    int64_t PositionForDelete(bool bitmapWasCurrent, const TZDBRecordID& id);
    void RecordStored(bool bitmapWasCurrent, const TZDBRecordID& id, const uint8_t* record);
    void RecordDeleted(bool bitmapWasCurrent, int64_t position);

private:
    // Collects and merges the restrictions (once).
    void Collect();
    // Chooses the path for a direction and marks what its range answers; a scan from the start
    // (the bitmap's) ignores where the cursor stands.
    void Choose(bool forward, bool fromStart = false);
    TZDBScanCostInputs CostInputs(bool forward, bool fromStart) const;
    int32_t IndexSession(int32_t indexID);
    // Reads a record into the scratch buffer: "Cannot retreive record for index" (20253).
    void ReadCandidate(const TZDBRecordID& id);
    // Reads the cursor's current record, the one a walk resumes from, by its identifier: the
    // request's buffer may hold another record (a cursor placed by bookmark). False when the
    // record is gone.
    bool ReadCurrent(const TZDBRecordID& id);
    // The first entry of the chosen range in the direction, from the current record when given.
    bool RangeFirst(TZDBRangeSearchState& state, bool forward, const uint8_t* currentRecord,
                    const TZDBRecordID* current, TZDBRecordID& id);
    // Every candidate of the chosen range, in its order; stops when `visit` returns false.
    void ForEachCandidate(const std::function<bool(const TZDBRecordID&)>& visit);
    static void Found(TZDBGetRecordRequest& request, const TZDBRecordID& id,
                      const std::vector<uint8_t>& record);

    // The four walks.
    void WalkCursorOrder(TZDBGetRecordRequest& request);
    void WalkOwnIndex(TZDBGetRecordRequest& request, bool forward);
    void WalkRangeByRecordID(TZDBGetRecordRequest& request, bool forward);
    void WalkRangeByCursorIndex(TZDBGetRecordRequest& request, bool forward);

    // Rebuilds the bitmap unless it is current.
    void RefreshBitmap();
    void MarkPassing(int64_t position);

    TZDBTableData& table_;
    TZDBTableCursor& cursor_;
    IZDBScanExpression* extra_;
    int32_t session_;
    TZDBScanKeyCompare keys_;
    bool collected_ = false;
    bool empty_ = false;
    TZDBScanSearchConditionArray conditions_;
    TZDBScanPath path_;
    // The Answers of the conditions bounding the chosen range: parts of expressions that its
    // records need not be tested on.
    std::vector<const void*> answered_;
    std::vector<uint8_t> candidate_;
    std::vector<uint8_t> current_;
};
