// TDataSet: inserting, editing, posting, cancelling and deleting records.
//
// A failed InternalEdit, InternalPost or InternalDelete leaves the dataset in the state it was
// in, so the caller may retry or cancel.
#include "platform/db/BlobField.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"

#include <algorithm>

using namespace DBConsts;

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    // The bfInserted flag makes SetCurrentRecord reposition with InternalSetToRecord.
    // GetNextRecord also uses it to tell an insert that pushed a record out.
    SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    // The state is switched before OnNewRecord so the handler can assign fields. modified_ is
    // reset afterwards, so defaults set there do not count as changes. If the handler throws, the
    // insert is cancelled and the ring is resynced.
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        InternalCancel();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    modified_ = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // The bookmark is taken before the buffers move, while the active buffer still holds the
    // current record.
    TBookmark current = GetBookmark();
    // The new record takes the active record's place; the ring's last record may fall out.
    MoveBuffer(recordCount_, activeRecord_);
    CursorPosChanged();
    try {
        TRecordBuffer buffer = ActiveBuffer();
        InitRecord(buffer);
        // With no current record, bfBOF makes SetCurrentRecord send the cursor to the start.
        if (current.empty())
            SetBookmarkFlag(buffer, TBookmarkFlag::bfBOF);
        else
            SetBookmarkData(buffer, current.data());
        if (recordCount_ < bufferCount_) ++recordCount_;
        InternalInsert();
    } catch (...) {
        Resync(0);
        throw;
    }
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    try {
        TRecordBuffer buffer = buffers_[0];
        InitRecord(buffer);
        // bfEOF makes SetCurrentRecord(0) call InternalLast. Each prior fetch then brings the
        // dataset's last records, and raises activeRecord_ so the new record stays active at the
        // bottom.
        SetBookmarkFlag(buffer, TBookmarkFlag::bfEOF);
        recordCount_ = 1;
        bof_ = false;
        GetPriorRecords(); // the records before the end fill the ring above the new one
        InternalInsert();
    } catch (...) {
        UpdateCursorPos();
        Resync(0);
        throw;
    }
    EndInsertAppend();
}

void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    // Editing an empty dataset starts an insert instead.
    if (recordCount_ == 0) return Insert();
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    // The cursor must stand on the active record before InternalEdit. Calculated fields are then
    // recomputed for the buffer.
    UpdateCursorPos();
    InternalEdit();
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange);
    DoAfterEdit();
}

void TDataSet::UpdateRecord() {
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey)
        DatabaseError(SNotEditing, this);
    DataEvent(deUpdateRecord);
}

void TDataSet::InternalPost() {
    CheckRequiredFields();
}

void TDataSet::CheckRequiredFields() {
    for (TField* field : fields_)
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData &&
            field->IsNull())
            DatabaseErrorFmt(SFieldRequired, {field->DisplayName()});
}

void TDataSet::InternalAddRecord(TRecordBuffer, bool) {
    InternalPost();
}

void TDataSet::Post() {
    UpdateRecord();
    // dsSetKey passes UpdateRecord but is not stored by Post.
    if (state_ != dsEdit && state_ != dsInsert) return;
    StoreRecord([this] { InternalPost(); });
}

// If store throws, the state stays edit or insert, so the caller may retry or cancel. Only after
// success are the blob flags cleared, the state set to browse and the ring reloaded.
void TDataSet::StoreRecord(const std::function<void()>& store) {
    DataEvent(deCheckBrowseMode);
    DoBeforePost();
    UpdateCursorPos();
    store();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(0);
    DoAfterPost();
}

void TDataSet::InsertRecord(const std::vector<TVariant>& values) {
    Insert();
    AddRecord(values, false);
}

void TDataSet::AppendRecord(const std::vector<TVariant>& values) {
    Append();
    AddRecord(values, true);
}

void TDataSet::AddRecord(const std::vector<TVariant>& values, bool append) {
    // Extra values are ignored, and null or empty values leave a field as initialised. For
    // example, 3 values for 5 fields set fields 0 to 2 only.
    const size_t count = std::min(values.size(), fields_.size());
    for (size_t i = 0; i < count; ++i)
        if (!values[i].IsNullOrEmpty()) fields_[i]->SetAsVariant(values[i]);
    StoreRecord([this, append] {
        CheckRequiredFields();
        InternalAddRecord(ActiveBuffer(), append);
    });
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode);
    DoBeforeCancel();
    // Only a cancelled insert scrolls, because its row disappears from the ring.
    bool scroll = state_ == dsInsert;
    if (scroll) DoBeforeScroll();
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(0);
    DoAfterCancel();
    if (scroll) DoAfterScroll();
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting an unposted insert, or a key being set, only cancels it.
    if (state_ == dsInsert || state_ == dsSetKey) return Cancel();
    // The record is deleted as it is stored, not with the edit's unposted changes.
    if (state_ == dsEdit) Cancel();
    if (recordCount_ == 0) DatabaseError(SDataSetEmpty, this);
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    UpdateCursorPos();
    InternalDelete();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(0);
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::FreeFieldBuffers() {
    // Clears the modified flag of every blob field.
    for (TField* field : fields_)
        if (auto* blob = dynamic_cast<TBlobField*>(field)) blob->SetModified(false);
}
