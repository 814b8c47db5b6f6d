// The local cursor's edits and locks: table locks asked for by the caller, record buffers,
// Edit/Post/Delete/Cancel with their table and record locks in a multi-user database, batches
// and constraints.
#include "engine/cursor/LocalCursor.h"

#include "engine/base/ZDBException.h"
#include "engine/cursor/LocalCursorLocks.h"
#include "engine/session/LocalSession.h"
#include "engine/storage/DatabaseData.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/TableData.h"
#include "platform/os/OSTime.h"

#include <algorithm>
#include <cstring>
#include <mutex>

// Holds the table data's critical section until UnlockTableData; the two calls must pair.
void TZDBLocalCursor::LockTableData() {
    Table().Lock();
}

void TZDBLocalCursor::UnlockTableData() {
    Table().Unlock();
}

// Only disk tables have table locks; for any other table this reports success. A negative delay
// becomes 0 and fewer than one try becomes one, e.g. tries 0 and delay -5 ask once without
// waiting. The last argument is ignored.
bool TZDBLocalCursor::LockTable(uint8_t kind, int32_t tries, int32_t delayMs, bool) {
    auto* disk = dynamic_cast<TZDBDiskTableData*>(&Table());
    if (!disk) return true;
    return disk->LockTable(table_, kind, static_cast<uint32_t>(std::max(delayMs, 0)),
                           static_cast<uint32_t>(std::max(tries, 1)));
}

void TZDBLocalCursor::UnlockTable(uint8_t kind, bool) {
    if (auto* disk = dynamic_cast<TZDBDiskTableData*>(&Table())) disk->UnlockTable(table_, kind);
}

// Zeroes the whole buffer, then marks every table field null; defaults are applied afterwards only
// when asked and the cursor is not temporary.
void TZDBLocalCursor::InitRecord(uint8_t* buffer, bool applyDefaults) {
    if (!buffer) throw EZDBException("Nil pointer occured", 10003);
    std::memset(buffer, 0, static_cast<size_t>(dataSize_));
    for (int32_t i = 0; i < tableFieldDefs_.Count(); ++i)
        ::SetFieldNull(buffer, i, true);
    if (applyDefaults && !settings_.Temporary) Table().FieldManager().ApplyDefaults(buffer);
}

// The table data frees the BLOB cache items the buffer names before the base class frees the
// buffer itself.
void TZDBLocalCursor::FreeRecordBuffer(uint8_t*& buffer) {
    if (buffer && tableData_) tableData_->FreeRecordBlobs(table_, buffer);
    TZDBCursor::FreeRecordBuffer(buffer);
}

// Nothing to prepare: the new record reaches the table only in Post.
void TZDBLocalCursor::Insert() {}

// Inside a transaction Edit takes the transaction edit lock, which ReleaseEditLocks leaves to the
// transaction.
uint8_t TZDBLocalCursor::EditLockKind() const {
    return localSession_.InTransaction() ? uint8_t(tlkTransactionEditLock) : uint8_t(tlkEditLock);
}

bool TZDBLocalCursor::ReadStored(const TZDBRecordID& id, uint8_t* buffer) {
    return Table().RecordManager().ReadRecord(localSession_.SessionID(), id, buffer);
}

// Only the null bitmap and each field's DataSize part are compared, so BLOB cache handles behind
// the stored reference never count as a change.
bool TZDBLocalCursor::SameStored(const uint8_t* a, const uint8_t* b) const {
    const int32_t bitmap = tableFieldDefs_.NullBitmapSize();
    if (std::memcmp(a, b, static_cast<size_t>(bitmap)) != 0) return false;
    for (int32_t i = 0; i < tableFieldDefs_.Count(); ++i) {
        const TZDBFieldDef& field = tableFieldDefs_.GetFieldDef(i);
        // A BLOB slot holds the stored reference and then the buffer's own cache reference.
        if (std::memcmp(a + field.MemoryOffset, b + field.MemoryOffset,
                        static_cast<size_t>(field.DataSize)) != 0)
            return false;
    }
    return true;
}

TZDBRecordID TZDBLocalCursor::PositionFromBuffer() {
    const TZDBRecordID id = BookmarkOf(Buffer(), BookmarkOffset());
    SetRecordID(id);
    return id;
}

void TZDBLocalCursor::Edit() {
    SetResult(crOK);
    // A temporary cursor cannot edit: it gets crUpdateTemporary with no image and no lock.
    if (settings_.Temporary) return SetResult(crUpdateTemporary);
    if (!Buffer()) throw EZDBException("Nil pointer occured", 10003);
    const TZDBRecordID id = PositionFromBuffer();
    // Taken before any lock, so a single-user cursor also has a pre-edit image for PostRecord to
    // compare against.
    editImage_.assign(Buffer(), Buffer() + dataSize_);
    TZDBDiskTableData* shared = SharedDiskTable();
    if (!shared) return;
    const uint8_t kind = EditLockKind();
    // Once Held is called, the hold gives the table lock back on each early return or throw; Keep
    // at the end leaves it for Post or Cancel.
    TLockHold tableLock(shared, table_, kind);
    if (!shared->LockTable(table_, kind, LockWaits.EditTable.WaitMs, LockWaits.EditTable.Tries))
        return SetResult(crTableLocked);
    tableLock.Held();
    if (!shared->LockRecord(table_, id, LockWaits.Record.WaitMs, LockWaits.Record.Tries))
        return SetResult(crRecordLocked);
    bool recordHeld = true;
    try {
        // The caller's buffer, because ReadStored overwrites it; a conflict restores it from here
        // so the caller's values survive.
        const std::vector<uint8_t> kept(Buffer(), Buffer() + dataSize_);
        TTableDataLock dataLock(Table());
        int32_t code = crOK;
        // A record deleted since it was read gives crUpdateDeleted; one changed by another session
        // fails SameStored and gives crUpdateModified.
        if (!ReadStored(id, Buffer()))
            code = crUpdateDeleted;
        else if (!SameStored(Buffer(), kept.data()))
            code = crUpdateModified;
        if (code != crOK) {
            std::memcpy(Buffer(), kept.data(), kept.size());
            editImage_.clear();
            // Cleared before unlocking, so a throw from UnlockRecord does not lead to a second
            // unlock in the catch.
            recordHeld = false;
            shared->UnlockRecord(table_, id);
            return SetResult(code);
        }
    } catch (...) {
        if (recordHeld) shared->UnlockRecord(table_, id);
        throw;
    }
    // From here the locks outlive Edit; editLocked_, editRecord_ and editTableKind_ tell
    // ReleaseEditLocks what to undo.
    tableLock.Keep();
    editLocked_ = true;
    editRecord_ = id;
    editTableKind_ = kind;
}

void TZDBLocalCursor::ReleaseEditLocks() {
    // Cleared first, so a repeated call or a call without Edit's locks does nothing. The hold
    // below frees the table lock after the record lock.
    if (!editLocked_) return;
    editLocked_ = false;
    TZDBDiskTableData* shared = dynamic_cast<TZDBDiskTableData*>(tableData_);
    if (!shared) return;
    TLockHold tableLock(shared, table_, editTableKind_);
    tableLock.Held();
    shared->UnlockRecord(table_, editRecord_);
    // Inside a transaction the transaction edit lock stays until its end.
    if (editTableKind_ == tlkTransactionEditLock) tableLock.Keep();
}

// Expects a multi-user disk table. Each try asks once, and the loop sleeps WaitMs before every
// retry without the table data's lock; with Tries 0 it fails without asking.
bool TZDBLocalCursor::LockTablePaused(uint8_t kind, const TZDBTableLockWait& wait) {
    auto* shared = SharedDiskTable();
    for (uint32_t attempt = 0; attempt < wait.Tries; ++attempt) {
        if (attempt > 0) OSSleep(wait.WaitMs);
        if (shared->LockTable(table_, kind, wait.WaitMs, 1)) return true;
    }
    return false;
}

// Outside a transaction the hold releases the lock when Post or Delete returns.
bool TZDBLocalCursor::LockForChange(TLockHold& hold, uint8_t kind, const TZDBTableLockWait& wait) {
    if (!LockTablePaused(kind, wait)) return false;
    hold.Held();
    // Inside a transaction the lock belongs to the transaction until it ends.
    if (localSession_.InTransaction()) hold.Keep();
    return true;
}

// Outside a transaction this is the commit write lock, held only for the one operation.
uint8_t TZDBLocalCursor::ChangeLockKind() const {
    return localSession_.InTransaction() ? uint8_t(tlkTransactionEditLock)
                                         : uint8_t(tlkCommitWriteLock);
}

// Edit's locks are released and its image cleared after an edit post, except on crOtherError, a
// constraint or value error. That result, and an early crTableLocked, keep them for another Post
// or a Cancel.
void TZDBLocalCursor::Post(bool inserting) {
    SetResult(crOK);
    if (!Buffer()) throw EZDBException("Nil pointer occured", 10003);
    TZDBDiskTableData* shared = SharedDiskTable();
    const uint8_t kind = ChangeLockKind();
    TLockHold tableLock(shared, table_, kind);
    if (shared && !LockForChange(tableLock, kind, LockWaits.PostTable))
        return SetResult(crTableLocked);
    const int32_t code = PostRecord(inserting);
    SetResult(code, code == crOtherError ? resultText_ : std::string());
    if (!inserting && code != crOtherError) {
        ReleaseEditLocks();
        editImage_.clear();
    }
}

// A raise from the refresh, autoinc, text or constraint steps becomes crOtherError, with the
// message kept in resultText_ for Post to report.
int32_t TZDBLocalCursor::PostRecord(bool inserting) {
    TZDBTableData& table = Table();
    TTableDataLock dataLock(table);
    IZDBTableSession& session = localSession_;
    std::vector<uint8_t> stored(static_cast<size_t>(dataSize_));
    TZDBRecordID id;
    if (!inserting) {
        id = PositionFromBuffer();
        // A record deleted since it was read cannot be updated.
        if (!ReadStored(id, stored.data())) return crUpdateDeleted;
    }
    try {
        if (inserting) {
            if (auto* disk = dynamic_cast<TZDBDiskTableData*>(&table))
                disk->RefreshState(session.SessionID());
            table.FieldManager().AssignAutoincValues(&session, Buffer());
        }
        ClearTextTails(Buffer());
        if (!settings_.Temporary)
            table.CheckConstraints(table_, inserting ? nullptr : stored.data(), true);
    } catch (const EZDBException& e) {
        resultText_ = e.Message();
        return crOtherError;
    }
    // Writing streams still open are dropped without their content being taken.
    FreeBlobs(true);
    if (inserting) {
        if (!table.InsertRecord(table_)) return crInsertError;
        SetBookmark(Buffer(), table_.RecordID, bfInserted);
        return crOK;
    }
    // With neither oldBuffer_ nor an Edit image there is nothing to compare against, and the
    // update goes ahead.
    const uint8_t* image = oldBuffer_;
    if (!image && !editImage_.empty()) image = editImage_.data();
    if (image && !SameStored(stored.data(), image)) return crUpdateModified;
    return table.UpdateRecord(table_) ? crOK : crUpdateError;
}

void TZDBLocalCursor::Delete() {
    SetResult(crOK);
    if (!Buffer()) throw EZDBException("Nil pointer occured", 10003);
    TZDBDiskTableData* shared = SharedDiskTable();
    const uint8_t kind = ChangeLockKind();
    TLockHold tableLock(shared, table_, kind);
    // Taken before locking, so the record lock is on the buffer's row and the table cursor stands
    // on it for DeleteRecord.
    const TZDBRecordID id = PositionFromBuffer();
    if (shared) {
        if (!LockForChange(tableLock, kind, LockWaits.DeleteTable)) return SetResult(crTableLocked);
        if (!shared->LockRecord(table_, id, LockWaits.Record.WaitMs, LockWaits.Record.Tries))
            return SetResult(crRecordLocked);
    }
    int32_t code = crOK;
    try {
        code = DeleteRecord();
    } catch (...) {
        // The record lock goes on every path; the table lock goes through the hold unless a
        // transaction keeps it.
        if (shared) shared->UnlockRecord(table_, id);
        throw;
    }
    if (shared) shared->UnlockRecord(table_, id);
    SetResult(code);
    // The cursor moved on to a neighbour, whose record the buffer now holds.
    if (code == crOK && !table_.BeforeFirst && !table_.AfterLast)
        SetBookmark(Buffer(), table_.RecordID, bfCurrent);
}

// The buffer goes through ClearTextTails as in PostRecord and must match the stored record, so
// deleting a record changed since it was read gives crDeleteModified.
int32_t TZDBLocalCursor::DeleteRecord() {
    if (settings_.Temporary) return crDeleteTemporary;
    TZDBTableData& table = Table();
    TTableDataLock dataLock(table);
    std::vector<uint8_t> stored(static_cast<size_t>(dataSize_));
    if (!ReadStored(table_.RecordID, stored.data())) return crDeleteDeleted;
    ClearTextTails(Buffer());
    if (!SameStored(stored.data(), Buffer())) return crDeleteModified;
    return table.DeleteRecord(table_) ? crOK : crDeleteError;
}

// Drops writing streams, frees the buffer's BLOB cache items and, for an edit, releases Edit's
// locks; the pre-edit image is always cleared.
void TZDBLocalCursor::Cancel(bool inserting) {
    SetResult(crOK);
    FreeBlobs(true);
    if (Buffer() && tableData_) tableData_->FreeRecordBlobs(table_, Buffer());
    if (!inserting) ReleaseEditLocks();
    editImage_.clear();
}

// Returns 0 for any table that is not on disk; otherwise the value is read under the database
// data's critical section.
int64_t TZDBLocalCursor::GetLastSequenceValue(int32_t fieldNo) {
    TZDBTableData& table = Table();
    CheckedField(fieldNo, 10004);
    if (!dynamic_cast<TZDBDiskTableData*>(&table)) return 0;
    std::lock_guard lock(table.Database().CriticalSection());
    return table.FieldManager().LastSessionValue(&localSession_, TableFieldNo(fieldNo));
}

// Only outside a transaction is an implicit batch started; CommitBatch and RollbackBatch end it,
// and inside a transaction all three do nothing.
void TZDBLocalCursor::BeginBatch() {
    if (!localSession_.InTransaction()) table_.ImplicitBatch = true;
}

void TZDBLocalCursor::CommitBatch() {
    if (localSession_.InTransaction() || !table_.ImplicitBatch) return;
    // The flag is cleared before the commit, so it is already off if the commit throws.
    table_.ImplicitBatch = false;
    Table().CommitSession(localSession_);
}

void TZDBLocalCursor::RollbackBatch() {
    if (localSession_.InTransaction() || !table_.ImplicitBatch) return;
    table_.ImplicitBatch = false;
    Table().RollbackSessionChanges(localSession_);
}

// No old record is passed, so the check is the one an insert gets; raise chooses throwing over a
// false result.
bool TZDBLocalCursor::CheckConstraints(bool raise) {
    return Table().CheckConstraints(table_, nullptr, raise);
}
