// TZDBDataSet: editing, field data, filters, searches and BLOB streams.
#include "client/ApplicationErrors.h"
#include "client/BLOBStream.h"
#include "client/ClientConsts.h"
#include "client/DataSet.h"
#include "client/DataSetFieldData.h"
#include "client/DataSetPosition.h"
#include "client/VariantConversion.h"
#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "platform/db/BlobField.h"
#include "platform/db/Field.h"

#include <cstring>

using namespace ZDBClientConsts;

// --- editing ------------------------------------------------------------------------------------

void TZDBDataSet::InternalInsert() {
    // A read-only dataset skips the cursor call entirely, so no insert is started at the cursor.
    if (!readOnly_) CheckCursor(ZDBNoCursorEdit).Insert();
}

void TZDBDataSet::InternalEdit() {
    if (readOnly_) return;
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorEdit);
    TRecordBuffer active = ActiveBuffer();
    // Copy of the active record taken before the edit starts. InternalPost hands it to the cursor
    // as the old buffer, and StateBuffer serves it in dsOldValue.
    oldImage_.assign(active, active + cursor.BufferSize());
    // The cursor edits the dataset's active buffer. When Edit reports a nonzero result the copy is
    // dropped, so a failed edit leaves no stale old values.
    cursor.SetBuffer(active);
    cursor.Edit();
    if (cursor.ResultCode() != 0) oldImage_.clear();
    CheckCursorResult();
}

void TZDBDataSet::InternalPost() {
    // The base class step runs before the state and read-only checks below.
    TDataSet::InternalPost();
    if (State() != dsEdit && State() != dsInsert)
        throw EZDBException(SNotInsertOrEdit, ZDBPostNotEditing);
    if (readOnly_) throw EZDBException(SReadOnly, ZDBPostReadOnly);
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorEdit);
    const bool inserting = State() == dsInsert;
    cursor.SetBuffer(ActiveBuffer());
    // An insert has no old values, and an edit whose copy was dropped passes null too. The old
    // buffer is reset right after Post, so the cursor keeps no pointer into oldImage_.
    cursor.SetOldBuffer(inserting || oldImage_.empty() ? nullptr : oldImage_.data());
    cursor.Post(inserting);
    cursor.SetOldBuffer(nullptr);
    // The old copy survives a failed post, so a retried post still has it. Only a successful edit
    // post discards it.
    if (cursor.ResultCode() == 0 && !inserting) oldImage_.clear();
    CheckCursorResult();
}

void TZDBDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
    // Checks run in this order: closed or cursorless, then not inserting, then read-only.
    if (!cursor_ || !Active()) throw EZDBException(SNotOpened, ZDBAddRecordClosed);
    if (State() != dsInsert) throw EZDBException(SNotInsertOrEdit, ZDBAddRecordNotInserting);
    if (readOnly_) throw EZDBException(SReadOnly, ZDBAddRecordReadOnly);
    // Where the record goes is the table's order, whether it was inserted or appended.
    cursor_->SetBuffer(buffer);
    cursor_->Post(true);
    CheckCursorResult();
}

void TZDBDataSet::InternalCancel() {
    // The old copy is dropped first, even when there is no cursor to cancel on.
    oldImage_.clear();
    if (!cursor_) return;
    cursor_->SetBuffer(ActiveBuffer());
    // The cursor is told whether the cancelled state was an insert.
    cursor_->Cancel(State() == dsInsert);
    CheckCursorResult();
}

void TZDBDataSet::InternalDelete() {
    if (!cursor_ || !Active()) throw EZDBException(SNotOpened, ZDBDeleteClosed);
    if (readOnly_) throw EZDBException(SReadOnly, ZDBDeleteReadOnly);
    cursor_->SetBuffer(ActiveBuffer());
    cursor_->Delete();
    CheckCursorResult();
}

void TZDBDataSet::InternalRefresh() {
    // Refresh only invalidates the cursor's record bitmap, and only while both Filtered and an
    // OnFilterRecord handler are in use.
    if (Active() && cursor_ && Filtered() && OnFilterRecord()) cursor_->InvalidateRecordBitmap();
}

// --- field data
// -----------------------------------------------------------------------------------

TRecordBuffer TZDBDataSet::StateBuffer() {
    // Chooses the buffer that field reads and writes use. Browsing an empty dataset gives null, so
    // GetFieldData returns false and SetFieldData throws. dsFilter gives the record set by
    // AcceptRecord or by Lookup.
    switch (State()) {
    case dsBrowse:
        return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
        return ActiveBuffer();
    case dsSetKey:
        return KeyBuffer();
    case dsCalcFields:
    case dsInternalCalc:
        return CalcBuffer();
    case dsFilter:
        return const_cast<TRecordBuffer>(filterRecord_);
    case dsOldValue:
        // The copy captured by InternalEdit takes precedence; without it, old values read from the
        // active record.
        if (!oldImage_.empty()) return oldImage_.data();
        return IsEmpty() ? nullptr : ActiveBuffer();
    default:
        return nullptr;
    }
}

bool TZDBDataSet::GetFieldData(TField* field, void* buffer) {
    if (!cursor_ || !Active()) return false;
    TRecordBuffer record = StateBuffer();
    if (!record) return false;
    // Data fields are read through the cursor by zero-based number: FieldNo 1 is index 0, and
    // FieldNo 0 or below reads as null.
    if (field->FieldKind() == fkData) {
        if (field->FieldNo() <= 0) return false;
        return ReadRecordField(*cursor_, field->FieldNo() - 1, record, field->DataType(),
                               field->Size(), buffer);
    }
    // A record handed to AcceptRecord carries no calculated-field area, so calculated fields read
    // as null there. Lookup sets the flag because it filled that area itself.
    if (State() == dsFilter && !filterRecordHasCalcArea_) return false;
    // Calculated slot layout: a flag byte, then DataSize value bytes. With Offset 8 and DataSize
    // 4, the flag sits at CalcFieldOffset+8 and the value at +9 to +12. A zero flag means null.
    const uint8_t* slot = record + cursor_->CalcFieldOffset() + field->Offset();
    if (slot[0] == 0) return false;
    // A null buffer only asks whether the field is non-null.
    if (buffer) std::memcpy(buffer, slot + 1, static_cast<size_t>(field->DataSize()));
    return true;
}

void TZDBDataSet::SetFieldData(TField* field, const void* buffer) {
    const TDataSetState state = State();
    if (!IsWriteState(state)) throw EZDBException(SNotEditing, 10007);
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorEdit);
    // In dsSetKey only fields of the current index may be given key values.
    if (state == dsSetKey && !IsIndexField(field))
        throw EZDBException(ZDBFieldNotInIndex, SFieldNotInIndex, {field->FieldName()});
    TRecordBuffer record = StateBuffer();
    if (!record) throw EZDBException(SNilPointer, ZDBNoCursorEdit);
    if (field->FieldKind() == fkData) {
        WriteRecordField(cursor, field->FieldNo() - 1, record, field->DataType(), field->Size(),
                         buffer);
    } else {
        uint8_t* slot = record + cursor.CalcFieldOffset() + field->Offset();
        // A null buffer stores a null by clearing the flag byte; the value bytes are left as they
        // were.
        slot[0] = buffer ? 1 : 0;
        if (buffer) std::memcpy(slot + 1, buffer, static_cast<size_t>(field->DataSize()));
    }
    // No change notification in the calculation, filter and new-value states.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, field);
}

void TZDBDataSet::CopyFieldTo(TField& field, TZDBDataSet& target, TField& targetField) {
    // The cursor-level copy applies only between physical non-BLOB data fields, from a non-empty
    // source into a target in insert or edit. Every other case goes through a variant.
    const bool direct = cursor_ && target.cursor_ && !IsEmpty() && field.FieldNo() > 0 &&
                        targetField.FieldNo() > 0 && field.FieldKind() == fkData &&
                        targetField.FieldKind() == fkData && !field.IsBlob() &&
                        !targetField.IsBlob() &&
                        (target.State() == dsInsert || target.State() == dsEdit);
    if (!direct) {
        targetField.SetAsVariant(field.AsVariant());
        return;
    }
    // Both cursors are pointed at their datasets' active records first, since either may still
    // point at another buffer.
    cursor_->SetBuffer(ActiveBuffer());
    target.cursor_->SetBuffer(target.ActiveBuffer());
    cursor_->CopyFieldValue(field.FieldNo() - 1, *target.cursor_, targetField.FieldNo() - 1);
}

// --- filters ------------------------------------------------------------------------------------

void TZDBDataSet::ApplyFilter(bool filtered) {
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    // The expression filter is set only when filtering with non-empty text. foCaseInsensitive
    // turns on case-insensitive compare; partial compare stays on unless foNoPartialCompare is
    // set.
    if (filtered && !Filter().empty())
        cursor.SetFilter(Filter(), (FilterOptions() & foCaseInsensitive) != 0,
                         (FilterOptions() & foNoPartialCompare) == 0);
    else
        cursor.ClearFilter();
    // The callback captures this dataset. An empty function removes it whenever no handler should
    // run.
    if (filtered && OnFilterRecord())
        cursor.SetFilterCallback([this](const uint8_t* record) { return AcceptRecord(record); });
    else
        cursor.SetFilterCallback({});
}

bool TZDBDataSet::AcceptRecord(const uint8_t* record) {
    // The outer record and flag are saved and put back, so a call nested inside a handler leaves
    // the outer record in place.
    const uint8_t* savedRecord = filterRecord_;
    const bool savedCalc = filterRecordHasCalcArea_;
    filterRecord_ = record;
    // Records coming from the cursor have no calculated-field area.
    filterRecordHasCalcArea_ = false;
    const TDataSetState saved = SetTempState(dsFilter);
    // A handler that fails has not accepted the record; the error goes to the application and
    // the navigation goes on.
    bool accept = true;
    try {
        OnFilterRecord()(*this, accept);
    } catch (...) {
        accept = false;
        HandleApplicationException();
    }
    RestoreState(saved);
    filterRecord_ = savedRecord;
    filterRecordHasCalcArea_ = savedCalc;
    return accept;
}

void TZDBDataSet::ReapplyFilter() {
    // An inactive dataset only keeps the new settings; an active one re-applies them and moves to
    // the first record.
    if (!Active()) return;
    CheckBrowseMode();
    ApplyFilter(Filtered());
    First();
}

void TZDBDataSet::SetFilterText(const std::string& text) {
    // Each filter setter checks browse mode before the base class stores the value, then calls
    // ReapplyFilter.
    if (Active()) CheckBrowseMode();
    TDataSet::SetFilterText(text);
    ReapplyFilter();
}

void TZDBDataSet::SetFiltered(bool filtered) {
    if (Active()) CheckBrowseMode();
    TDataSet::SetFiltered(filtered);
    ReapplyFilter();
}

void TZDBDataSet::SetFilterOptions(TFilterOptions options) {
    if (Active()) CheckBrowseMode();
    TDataSet::SetFilterOptions(options);
    ReapplyFilter();
}

void TZDBDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
    if (Active()) CheckBrowseMode();
    TDataSet::SetOnFilterRecord(std::move(handler));
    ReapplyFilter();
}

bool TZDBDataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    // The search runs through the filter even when Filtered is off. The filter is switched on for
    // the search only and switched off on both the success and the error path.
    const bool temporary = !Filtered();
    if (temporary) ApplyFilter(true);
    bool found = false;
    // Puts the dataset's buffer back into the cursor when the function returns.
    TZDBCursorBufferKeeper keepBuffer(cursor);
    try {
        std::vector<uint8_t> scratch = NewBuffer();
        if (restart) {
            if (goForward)
                cursor.First();
            else
                cursor.Last();
        } else {
            // Without a restart, the cursor is first synced to the dataset's current record, so
            // the search goes on from there.
            UpdateCursorPos();
        }
        cursor.SetBuffer(scratch.data());
        // Counts as found only when the cursor reports grrFound.
        found = cursor.GetRecord(goForward ? grmNext : grmPrior) == grrFound;
    } catch (...) {
        if (temporary) ApplyFilter(false);
        CursorPosChanged();
        throw;
    }
    if (temporary) ApplyFilter(false);
    CursorPosChanged();
    // Buffers are resynced around the found record, and AfterScroll fires, only on success; a miss
    // leaves the dataset's buffers untouched.
    if (found) {
        Resync(rmExact | rmCenter);
        DoAfterScroll();
    }
    return found;
}

// --- searches -----------------------------------------------------------------------------------

namespace {

// Only loCaseInsensitive and loPartialKey are mapped; any other option bits are ignored.
TZDBLocateOptions EngineLocateOptions(TLocateOptions options) {
    TZDBLocateOptions result;
    result.CaseInsensitive = (options & loCaseInsensitive) != 0;
    result.PartialKey = (options & loPartialKey) != 0;
    return result;
}

// One engine value per key value, in the same order.
std::vector<TZDBVariant> EngineValues(const std::vector<TVariant>& values) {
    std::vector<TZDBVariant> result;
    result.reserve(values.size());
    for (const TVariant& value : values)
        result.push_back(ToEngineValue(value));
    return result;
}

} // namespace

bool TZDBDataSet::Locate(const std::string& keyFields, const std::vector<TVariant>& keyValues,
                         TLocateOptions options) {
    if (!Active()) throw EZDBException(SLocateClosed, ZDBLocateClosed);
    CheckBrowseMode();
    // BeforeScroll fires even when nothing is found; AfterScroll fires only on a hit.
    DoBeforeScroll();
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    // Declared before the keeper, so the keeper is destroyed first and restores the cursor's
    // buffer before the scratch memory is freed.
    std::vector<uint8_t> scratch = NewBuffer();
    TZDBCursorBufferKeeper keepBuffer(cursor);
    cursor.SetBuffer(scratch.data());
    const bool found =
        cursor.Locate(keyFields, EngineValues(keyValues), EngineLocateOptions(options));
    // The cursor has moved either way; the ring is filled again around a found record.
    CursorPosChanged();
    if (!found) return false;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

std::vector<TVariant> TZDBDataSet::Lookup(const std::string& keyFields,
                                          const std::vector<TVariant>& keyValues,
                                          const std::string& resultFields) {
    if (!Active()) throw EZDBException(SLocateClosed, ZDBLocateClosed);
    CheckBrowseMode();
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    std::vector<TField*> fields = GetFieldList(resultFields);
    std::vector<uint8_t> scratch = NewBuffer();
    // Restores the buffer and the position on every exit, so Lookup never moves the dataset. It
    // uses default locate options and returns an empty list on a miss.
    TZDBCursorPositionKeeper keep(cursor);
    cursor.SetBuffer(scratch.data());
    if (!cursor.Locate(keyFields, EngineValues(keyValues), TZDBLocateOptions{})) return {};
    if (cursor.GetRecord(grmCurrent) != grrFound) return {};
    // Calculated fields are computed into the scratch record, so calculated result fields have
    // values.
    ClearCalcFields(scratch.data());
    GetCalcFields(scratch.data());
    std::vector<TVariant> values;
    const uint8_t* savedRecord = filterRecord_;
    const bool savedCalc = filterRecordHasCalcArea_;
    // Fields are read in dsFilter, where StateBuffer returns the scratch record and its calculated
    // area counts as filled.
    filterRecord_ = scratch.data();
    filterRecordHasCalcArea_ = true;
    const TDataSetState saved = SetTempState(dsFilter);
    try {
        for (TField* field : fields)
            values.push_back(field->AsVariant());
    } catch (...) {
        // State, record pointer and flag are restored on both the error and the normal path.
        RestoreState(saved);
        filterRecord_ = savedRecord;
        filterRecordHasCalcArea_ = savedCalc;
        throw;
    }
    RestoreState(saved);
    filterRecord_ = savedRecord;
    filterRecordHasCalcArea_ = savedCalc;
    return values;
}

// --- BLOB streams
// ---------------------------------------------------------------------------------

std::unique_ptr<TStream> TZDBDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    // The caller owns the stream.
    return std::make_unique<TZDBBLOBStream>(*this, *field, mode);
}

TStream* TZDBDataSet::OpenBlob(TField& field, TBlobStreamMode mode, TRecordBuffer buffer) {
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorBlob);
    const bool inserting = State() == dsInsert;
    const bool editing = State() == dsEdit;
    // Reading is allowed in any state; writing needs insert or edit.
    if (mode != bmRead && !inserting && !editing)
        throw EZDBException(SNotEditing, ZDBBlobNotEditing);
    // A null buffer or a field with no physical number gives no stream.
    if (!buffer || field.FieldNo() <= 0) return nullptr;
    // bmWrite maps to bomWrite and bmRead to bomRead; any other mode maps to read-write.
    const int32_t cursorMode = mode == bmWrite ? bomWrite : mode == bmRead ? bomRead : bomReadWrite;
    TZDBCursorPositionKeeper keep(cursor);
    cursor.SetBuffer(buffer);
    // A record being inserted has no stored position, so the cursor is moved only for an existing
    // record.
    if (!inserting) PutCursorOn(buffer);
    // The third flag is true only when neither inserting nor editing. The dataset field number is
    // translated to the table's field number.
    return cursor.OpenBlob(inserting, editing, !inserting && !editing, cursorMode,
                           cursor.TableFieldNo(field.FieldNo() - 1));
}

void TZDBDataSet::CloseBlob(TField& field, TRecordBuffer buffer, bool modified) {
    // Nothing is done without a cursor or for a field with no physical number.
    if (!cursor_ || field.FieldNo() <= 0) return;
    {
        TZDBCursorPositionKeeper keep(*cursor_);
        cursor_->SetBuffer(buffer);
        cursor_->CloseBlob(cursor_->TableFieldNo(field.FieldNo() - 1));
    }
    if (!modified) return;
    // Only a BLOB field gets its modified mark; any field still gets the change event.
    if (auto* blob = dynamic_cast<TBlobField*>(&field)) blob->SetModified(true);
    // Errors from change handlers are reported through the application, not thrown out of the
    // close.
    try {
        DataEvent(deFieldChange, &field);
    } catch (...) {
        HandleApplicationException();
    }
}

void TZDBDataSet::RefreshAfterLostBlob() {
    // Acts only in browse state. The flag makes a call arriving while this refresh runs return at
    // once.
    if (refreshingForBlob_ || State() != dsBrowse) return;
    refreshingForBlob_ = true;
    try {
        Refresh();
    } catch (...) {
        refreshingForBlob_ = false;
        throw;
    }
    refreshingForBlob_ = false;
}
