// The table data object: moving through records, RecNo, and inserting, updating and deleting
// a cursor's record with the upkeep of every index.
#include "engine/base/ZDBException.h"
#include "engine/storage/DatabaseData.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/ScanRunner.h"
#include "engine/tables/TableData.h"
#include "engine/tables/TableSession.h"

#include <cstring>

// One raw move: a move other than grmCurrent walks the cursor's index (which may use and update
// the cursor's position cache), while grmCurrent and every move without an index go to the record
// manager, so re-reading the current record never goes through the index.
void TZDBTableData::StepRecord(TZDBTableCursor& cursor, TZDBGetRecordRequest& request) {
    const int32_t session = SessionOf(cursor).SessionID();
    if (request.IndexID != -1 && request.Mode != grmCurrent)
        indexManager_->GetRecord(session, request, &cursor.PositionCache);
    else
        recordManager_->GetRecord(session, request);
}

// A cursor with restrictions is moved by the scan runner, which keeps stepping past rejected
// records; without restrictions a single step is the answer.
void TZDBTableData::Fetch(TZDBTableCursor& cursor, TZDBGetRecordRequest& request) {
    if (TZDBScanRunner::Restricted(cursor))
        TZDBScanRunner(*this, cursor).Fetch(request);
    else
        StepRecord(cursor, request);
}

// Only grrFound changes RecordID; grrBOF and grrEOF just set the flags and keep the last RecordID,
// and any other result leaves the cursor as it was.
void TZDBTableData::Place(TZDBTableCursor& cursor, const TZDBGetRecordRequest& request) {
    switch (request.Result) {
    case grrFound:
        cursor.RecordID = request.RecordID;
        cursor.BeforeFirst = false;
        cursor.AfterLast = false;
        break;
    case grrBOF:
        cursor.BeforeFirst = true;
        cursor.AfterLast = false;
        break;
    case grrEOF:
        cursor.BeforeFirst = false;
        cursor.AfterLast = true;
        break;
    default:
        break;
    }
}

int32_t TZDBTableData::GetRecord(TZDBTableCursor& cursor, TZDBGetRecordMode mode) {
    std::lock_guard lock(database_.CriticalSection());
    return MoveCursor(cursor, mode);
}

int32_t TZDBTableData::MoveCursor(TZDBTableCursor& cursor, TZDBGetRecordMode mode) {
    // The buffer check comes before the empty-table check, so a cursor without a buffer raises
    // even on an empty table.
    if (cursor.Buffer == nullptr) throw EZDBException("Nil pointer occured", 10003);
    const int32_t session = SessionOf(cursor).SessionID();
    // An empty table answers grrEOF for every mode, but the flags follow the mode: grmPrior leaves
    // the cursor before the first record, grmNext after the last, and grmCurrent leaves both flags
    // as they were.
    if (recordManager_->RecordCount == 0) {
        if (mode != grmCurrent) {
            cursor.BeforeFirst = mode == grmPrior;
            cursor.AfterLast = mode == grmNext;
        }
        return grrEOF;
    }
    // A temporary index that fell behind the table would give a wrong order.
    if (cursor.IndexID != -1) indexManager_->RebuildStaleTemporaryIndexes(session);
    // The request starts from the cursor's own position and flags; Place then copies the outcome
    // back.
    TZDBGetRecordRequest request;
    request.Mode = mode;
    request.IndexID = cursor.IndexID;
    request.RecordID = cursor.RecordID;
    request.Buffer = cursor.Buffer;
    request.BeforeFirst = cursor.BeforeFirst;
    request.AfterLast = cursor.AfterLast;
    Fetch(cursor, request);
    Place(cursor, request);
    return request.Result;
}

// The search always runs forward from the start of the cursor's order, whatever record the cursor
// stands on.
bool TZDBTableData::LocateRecord(TZDBTableCursor& cursor, IZDBScanExpression& expression) {
    std::lock_guard lock(database_.CriticalSection());
    if (cursor.Buffer == nullptr) throw EZDBException("Nil pointer occured", 10003);
    if (recordManager_->RecordCount == 0) return false;
    if (cursor.IndexID != -1)
        indexManager_->RebuildStaleTemporaryIndexes(SessionOf(cursor).SessionID());
    TZDBGetRecordRequest request;
    request.Mode = grmNext;
    request.IndexID = cursor.IndexID;
    request.RecordID = cursor.RecordID;
    // The cursor's record stays in its buffer unless a record is found.
    std::vector<uint8_t> found(scratch_.size());
    // The scan reads candidates into a scratch-sized buffer so a failed search leaves the cursor's
    // buffer untouched.
    request.Buffer = found.data();
    // BeforeFirst makes the scan start at the first record in order rather than after the cursor's
    // record.
    request.BeforeFirst = true;
    TZDBScanRunner(*this, cursor, &expression).Fetch(request);
    if (request.Result != grrFound) return false;
    std::memcpy(cursor.Buffer, found.data(), found.size());
    Place(cursor, request);
    return true;
}

bool TZDBTableData::FindKey(TZDBTableCursor& cursor, const TZDBRangeBound& key) {
    std::lock_guard lock(database_.CriticalSection());
    // The index check comes first, so a cursor with no index gets 20258 even when it also lacks a
    // buffer.
    if (cursor.IndexID == -1)
        throw EZDBException("No active index is set for Key search. Set Table.IndexName to the "
                            "index on search fields.",
                            20258);
    if (cursor.Buffer == nullptr) throw EZDBException("Nil pointer occured", 10003);
    const int32_t session = SessionOf(cursor).SessionID();
    indexManager_->RebuildStaleTemporaryIndexes(session);
    const TZDBIndexDef& definition = indexManager_->GetIndexDef(cursor.IndexID);
    TZDBGetRecordRequest request;
    request.Buffer = cursor.Buffer;
    // A temporary index is read under the session that built it; any other index is read under the
    // cursor's session.
    indexManager_->GetIndex(cursor.IndexID)
        .GetNearest(definition.Temporary ? definition.SessionID : session, key, request);
    // When no key matches, the cursor keeps its position and flags.
    if (request.Result != grrFound) return false;
    Place(cursor, request);
    return true;
}

bool TZDBTableData::RunChange(TZDBTableCursor& cursor, bool reloadState,
                              const std::function<bool(IZDBTableSession&, int32_t)>& change) {
    std::lock_guard lock(database_.CriticalSection());
    // SessionOf and the buffer check run before the try, so these errors do not undo the session's
    // changes.
    IZDBTableSession& session = SessionOf(cursor);
    if (cursor.Buffer == nullptr) throw EZDBException("Nil pointer occured", 10003);
    const int32_t id = session.SessionID();
    try {
        // Only an update or delete asks for the reload, and only a multi-user session does it, so
        // the counts and autoincrement values are current before the change reads them.
        if (reloadState && session.MultiUser()) ReloadState(id);
        indexManager_->RebuildStaleTemporaryIndexes(id);
        // A false result from the change passes back as is; only an exception reaches the undo
        // below.
        return change(session, id);
    } catch (...) {
        UndoFailedChange(session);
        throw;
    }
}

void TZDBTableData::FinishChange(TZDBTableCursor& cursor, IZDBTableSession& session, int32_t id) {
    // Inside a transaction, a kind that defers writes has its state written once at the session's
    // commit; otherwise the state is written after each change.
    if (session.InTransaction() && DefersStateWrites())
        database_.DeferToCommit(id, this, [this, id] { WriteState(id); });
    else
        WriteState(id);
    // An implicit batch leaves the commit to its end.
    if (!cursor.ImplicitBatch) CommitSession(session);
}

bool TZDBTableData::InsertRecord(TZDBTableCursor& cursor) {
    // The cursor has had the state re-read before it assigned the record's values.
    return RunChange(cursor, false, [&](IZDBTableSession& session, int32_t id) {
        TZDBScanRunner scan(*this, cursor);
        // The bitmap's freshness is read before anything is stored, so it is judged against the
        // table as it stood before this insert.
        const bool bitmapCurrent = scan.BitmapCurrent();
        // BLOBs are stored before the record so the buffer written holds their stored references.
        StoreBlobs(cursor, cursor.Buffer);
        TZDBRecordID recordID;
        // A refusal is not an exception, so the undo runs here before false is returned.
        if (!recordManager_->Insert(id, cursor.Buffer, recordID)) {
            UndoFailedChange(session);
            return false;
        }
        // The scan runner is told of the new record before the indexes take it.
        scan.RecordStored(bitmapCurrent, recordID, cursor.Buffer);
        indexManager_->InsertRecord(id, cursor.Buffer, recordID);
        cursor.RecordID = recordID;
        cursor.BeforeFirst = false;
        cursor.AfterLast = false;
        FinishChange(cursor, session, id);
        return true;
    });
}

bool TZDBTableData::UpdateRecord(TZDBTableCursor& cursor) {
    return RunChange(cursor, true, [&](IZDBTableSession& session, int32_t id) {
        // The indexes drop the entries of the record as stored, whatever the buffer held.
        std::vector<uint8_t> stored(scratch_.size());
        // A record that cannot be read gives false without undoing anything, since nothing has
        // changed yet.
        if (!recordManager_->ReadRecord(id, cursor.RecordID, stored.data())) return false;
        TZDBScanRunner scan(*this, cursor);
        const bool bitmapCurrent = scan.BitmapCurrent();
        // Phase 1 removes the old entries; phase 2, after the record manager rewrites the record,
        // adds the new ones.
        indexManager_->UpdateRecord(id, stored.data(), cursor.Buffer, cursor.RecordID, 1);
        StoreBlobs(cursor, cursor.Buffer);
        if (!recordManager_->Update(id, cursor.RecordID, cursor.Buffer)) {
            UndoFailedChange(session);
            return false;
        }
        indexManager_->UpdateRecord(id, stored.data(), cursor.Buffer, cursor.RecordID, 2);
        scan.RecordStored(bitmapCurrent, cursor.RecordID, cursor.Buffer);
        FinishChange(cursor, session, id);
        return true;
    });
}

bool TZDBTableData::DeleteRecord(TZDBTableCursor& cursor) {
    return RunChange(cursor, true, [&](IZDBTableSession& session, int32_t id) {
        std::vector<uint8_t> stored(scratch_.size());
        // An unreadable record gives false before anything changes.
        if (!recordManager_->ReadRecord(id, cursor.RecordID, stored.data())) return false;
        // The record the cursor moves to: the next one in its order, else the prior one.
        std::vector<uint8_t> neighbour(stored);
        TZDBGetRecordRequest next;
        next.IndexID = cursor.IndexID;
        next.RecordID = cursor.RecordID;
        next.Buffer = neighbour.data();
        // The neighbour is fetched while the record still exists to step from: next first, then
        // prior, each attempt starting again from the stored record and the cursor's RecordID, and
        // both honouring the cursor's restrictions.
        for (TZDBGetRecordMode mode : {grmNext, grmPrior}) {
            std::memcpy(neighbour.data(), stored.data(), stored.size());
            next.Mode = mode;
            next.RecordID = cursor.RecordID;
            Fetch(cursor, next);
            if (next.Result == grrFound) break;
        }
        TZDBScanRunner scan(*this, cursor);
        const bool bitmapCurrent = scan.BitmapCurrent();
        // The record's position in the scan is taken before the delete, while it can still be
        // found.
        const int64_t position = scan.PositionForDelete(bitmapCurrent, cursor.RecordID);
        // BLOBs and index entries go before the record itself, using the stored copy rather than
        // the buffer.
        DeleteBlobs(cursor, stored.data());
        indexManager_->DeleteRecord(id, stored.data(), cursor.RecordID);
        if (!recordManager_->Delete(id, cursor.RecordID)) {
            UndoFailedChange(session);
            return false;
        }
        scan.RecordDeleted(bitmapCurrent, position);
        FinishChange(cursor, session, id);
        // The index position cache no longer matches the index once an entry is removed.
        cursor.PositionCache.Clear();
        if (next.Result == grrFound) {
            std::memcpy(cursor.Buffer, neighbour.data(), neighbour.size());
            cursor.RecordID = next.RecordID;
            cursor.BeforeFirst = false;
            cursor.AfterLast = false;
        } else {
            cursor.BeforeFirst = true;
            cursor.AfterLast = false;
        }
        return true;
    });
}

int64_t TZDBTableData::GetRecordCount(TZDBTableCursor& cursor) {
    std::lock_guard lock(database_.CriticalSection());
    // Without restrictions the record manager's count is the answer; otherwise the scan runner
    // counts the records that pass.
    if (!TZDBScanRunner::Restricted(cursor)) return recordManager_->RecordCount;
    return TZDBScanRunner(*this, cursor).RecordCount();
}

int64_t TZDBTableData::GetRecNo(TZDBTableCursor& cursor) {
    std::lock_guard lock(database_.CriticalSection());
    if (cursor.BeforeFirst || cursor.AfterLast) return -1;
    const int32_t session = SessionOf(cursor).SessionID();
    if (TZDBScanRunner::Restricted(cursor)) return TZDBScanRunner(*this, cursor).RecNo();
    if (cursor.IndexID == -1) return GetPhysicalRecNo(cursor);
    indexManager_->RebuildStaleTemporaryIndexes(session);
    std::vector<uint8_t> stored(scratch_.size());
    // The index position is found from the record as stored, so unsaved edits in the buffer do not
    // affect it; an unreadable record gives -1.
    if (!recordManager_->ReadRecord(session, cursor.RecordID, stored.data())) return -1;
    const TZDBIndexDef& definition = indexManager_->GetIndexDef(cursor.IndexID);
    return indexManager_->GetIndex(cursor.IndexID)
        .GetRecNo(definition.Temporary ? definition.SessionID : session, stored.data(),
                  cursor.RecordID);
}

void TZDBTableData::SetRecNo(TZDBTableCursor& cursor, int64_t recNo) {
    std::lock_guard lock(database_.CriticalSection());
    if (cursor.Buffer == nullptr) throw EZDBException("Nil pointer occured", 10003);
    const int32_t session = SessionOf(cursor).SessionID();
    // An empty table leaves the cursor where it is.
    if (recordManager_->RecordCount == 0) return;
    if (TZDBScanRunner::Restricted(cursor)) {
        // A restricted cursor is positioned by the scan runner before the clamp below, so the
        // clamp does not apply to it.
        TZDBScanRunner(*this, cursor).SetRecNo(recNo);
        return;
    }
    // For example, with 20 records a request of 0 becomes 1 and a request of 50 becomes 20.
    recNo = std::min(std::max<int64_t>(recNo, 1), recordManager_->RecordCount);
    if (cursor.IndexID == -1) {
        SetPhysicalRecNo(cursor, recNo);
        return;
    }
    indexManager_->RebuildStaleTemporaryIndexes(session);
    const TZDBIndexDef& definition = indexManager_->GetIndexDef(cursor.IndexID);
    const TZDBRecordID id =
        indexManager_->GetIndex(cursor.IndexID)
            .RecordIDAtRecNo(definition.Temporary ? definition.SessionID : session, recNo);
    // The record is read straight into the cursor's buffer; a failure raises 20253 with the
    // cursor's RecordID and flags not yet changed.
    if (!recordManager_->ReadRecord(session, id, cursor.Buffer))
        throw EZDBException("Cannot retreive record for index", 20253);
    cursor.RecordID = id;
    cursor.BeforeFirst = false;
    cursor.AfterLast = false;
}
