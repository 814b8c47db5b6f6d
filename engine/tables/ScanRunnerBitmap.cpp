// The record bitmap of a restricted cursor: building it, counting, RecNo, and its upkeep when
// the cursor's record changes.
#include "engine/base/ZDBException.h"
#include "engine/tables/ScanRunner.h"
#include "engine/tables/TableData.h"

#include <algorithm>

bool TZDBScanRunner::BitmapCurrent() const {
    // The bitmap is current when its stamp matches the table's change counter and the cursor's
    // index.
    return cursor_.Bitmap.Current(table_.RecordManager().ChangeCounter, cursor_.IndexID);
}

void TZDBScanRunner::MarkPassing(int64_t position) {
    TZDBBitsArray& bits = cursor_.Bitmap.Bits;
    // A position outside the bitmap raises 10395 rather than growing the bitmap.
    if (position < 0 || position >= bits.Count())
        throw EZDBException(10395, "Invalid bit no = %d, number of bits = %d",
                            {position, bits.Count()});
    bits.SetBit(static_cast<int32_t>(position), true);
}

void TZDBScanRunner::RefreshBitmap() {
    // A temporary index of the cursor that fell behind the table would give wrong positions.
    if (cursor_.IndexID != -1) table_.IndexManager().RebuildStaleTemporaryIndexes(session_);
    if (BitmapCurrent()) return;
    TZDBRecordBitmap& bitmap = cursor_.Bitmap;
    const int32_t indexID = cursor_.IndexID;
    // Without a cursor index, the bitmap spans the table's highest position; with one, it has one
    // bit per entry of that index.
    const int64_t size = indexID == -1
                             ? table_.HighestPosition(session_)
                             : table_.IndexManager().GetIndex(indexID).Count(IndexSession(indexID));
    // Start stamps the bitmap with the change counter before it is filled, so a merge found empty
    // still leaves a current bitmap.
    bitmap.Start(table_.RecordManager().ChangeCounter, size, indexID);
    Collect();
    if (empty_) return;
    // fromStart makes the path choice ignore where the cursor stands.
    Choose(true, true);
    if (indexID != -1) {
        TZDBBTreeRecordIndex& index = table_.IndexManager().GetIndex(indexID);
        const int32_t session = IndexSession(indexID);
        // Positions are ordinals in the cursor's index: a range on that index is a run of them.
        int64_t ordinal = -1;
        auto mark = [&](const TZDBRecordID& id) {
            ReadCandidate(id);
            ordinal =
                ordinal < 0 ? index.GetRecNo(session, candidate_.data(), id) - 1 : ordinal + 1;
            if (Passes(candidate_.data())) MarkPassing(ordinal);
            return true;
        };
        if (path_.IndexID == indexID) {
            ForEachCandidate(mark);
            return;
        }
        // A path on another index cannot give ordinals in the cursor's index, so every entry of
        // the cursor's index is walked and tested, counting from 0.
        TZDBRangeSearchState state;
        TZDBRecordID id;
        ordinal = 0;
        for (bool more =
                 index.RangeFirst(session, state, true, nullptr, nullptr, nullptr, nullptr, id);
             more; more = index.RangeNext(session, state, id), ++ordinal) {
            ReadCandidate(id);
            if (Passes(candidate_.data())) MarkPassing(ordinal);
        }
        return;
    }
    if (path_.IndexID != -1) {
        // Without a cursor index, each passing candidate is marked at its PositionOf in the table.
        ForEachCandidate([&](const TZDBRecordID& id) {
            ReadCandidate(id);
            if (Passes(candidate_.data())) MarkPassing(table_.PositionOf(session_, id));
            return true;
        });
        return;
    }
    // With no path at all, the whole table is read in record order, starting from before the first
    // record.
    TZDBGetRecordRequest request;
    request.Mode = grmNext;
    request.BeforeFirst = true;
    request.Buffer = candidate_.data();
    for (;;) {
        table_.RecordManager().GetRecord(session_, request);
        if (request.Result != grrFound) return;
        if (Passes(candidate_.data())) MarkPassing(table_.PositionOf(session_, request.RecordID));
    }
}

int64_t TZDBScanRunner::RecordCount() {
    RefreshBitmap();
    // The record count is the number of set bits.
    return cursor_.Bitmap.Bits.SetCount();
}

int64_t TZDBScanRunner::RecNo() {
    // A cursor at either end has no number.
    if (cursor_.BeforeFirst || cursor_.AfterLast) return -1;
    RefreshBitmap();
    int64_t position;
    if (cursor_.IndexID == -1) {
        position = table_.PositionOf(session_, cursor_.RecordID);
    } else {
        // The record as stored finds its entry, whatever the cursor's buffer holds now.
        if (!table_.RecordManager().ReadRecord(session_, cursor_.RecordID, candidate_.data()))
            return -1;
        position =
            table_.IndexManager()
                .GetIndex(cursor_.IndexID)
                .GetRecNo(IndexSession(cursor_.IndexID), candidate_.data(), cursor_.RecordID) -
            1;
    }
    const TZDBBitsArray& bits = cursor_.Bitmap.Bits;
    // A record off the bitmap, or one that does not pass, has no number; otherwise its number
    // comes from Rank of its position.
    if (position < 0 || position >= bits.Count() || !bits.GetBit(static_cast<int32_t>(position)))
        return -1;
    return bits.Rank(static_cast<int32_t>(position));
}

void TZDBScanRunner::SetRecNo(int64_t recNo) {
    RefreshBitmap();
    const TZDBBitsArray& bits = cursor_.Bitmap.Bits;
    // With no passing record the cursor is left where it is.
    if (bits.SetCount() == 0) return;
    // recNo is clamped to 1 through the count. Example: with 5 passing records, recNo 0 gives the
    // first and recNo 9 the fifth. Select then finds the position of that set bit, and an index
    // position maps back through RecNo position + 1.
    const auto n = static_cast<int32_t>(std::clamp<int64_t>(recNo, 1, bits.SetCount()));
    const int32_t position = bits.Select(n - 1);
    const TZDBRecordID id = cursor_.IndexID == -1
                                ? table_.RecordIDAt(session_, position)
                                : table_.IndexManager()
                                      .GetIndex(cursor_.IndexID)
                                      .RecordIDAtRecNo(IndexSession(cursor_.IndexID), position + 1);
    if (!table_.RecordManager().ReadRecord(session_, id, cursor_.Buffer))
        throw EZDBException("Cannot retreive record for index", 20253);
    cursor_.RecordID = id;
    cursor_.BeforeFirst = false;
    cursor_.AfterLast = false;
}

int64_t TZDBScanRunner::PositionForDelete(bool bitmapWasCurrent, const TZDBRecordID& id) {
    // A stale bitmap or one in index mode gets invalidated by RecordDeleted, so no position is
    // computed for it.
    if (!bitmapWasCurrent || cursor_.Bitmap.IndexMode) return -1;
    return table_.PositionOf(session_, id);
}

void TZDBScanRunner::RecordStored(bool bitmapWasCurrent, const TZDBRecordID& id,
                                  const uint8_t* record) {
    TZDBRecordBitmap& bitmap = cursor_.Bitmap;
    if (!bitmapWasCurrent || bitmap.IndexMode) {
        // Entry ordinals move with every change of the index.
        bitmap.Invalidate();
        return;
    }
    const int64_t position = table_.PositionOf(session_, id);
    // A record stored past the bitmap grows it to the table's highest position, and at least far
    // enough to cover the record; bit indexes must fit in int32.
    if (position >= bitmap.Bits.Count()) {
        const int64_t highest = std::max(table_.HighestPosition(session_), position + 1);
        if (highest > INT32_MAX) throw EZDBException("Integer overflow", 30449);
        bitmap.Bits.Resize(static_cast<int32_t>(highest));
    }
    // The record's bit follows whether it passes now, and restamping the change counter keeps the
    // bitmap current.
    bitmap.Bits.SetBit(static_cast<int32_t>(position), Passes(record));
    bitmap.ChangeCounter = table_.RecordManager().ChangeCounter;
}

void TZDBScanRunner::RecordDeleted(bool bitmapWasCurrent, int64_t position) {
    TZDBRecordBitmap& bitmap = cursor_.Bitmap;
    // A position the bitmap cannot hold invalidates it, so it is rebuilt on next use.
    if (!bitmapWasCurrent || bitmap.IndexMode || position < 0 || position >= bitmap.Bits.Count()) {
        bitmap.Invalidate();
        return;
    }
    bitmap.Bits.SetBit(static_cast<int32_t>(position), false);
    bitmap.ChangeCounter = table_.RecordManager().ChangeCounter;
}
