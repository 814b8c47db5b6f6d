#pragma once
// TDataSet: the class library's dataset, headless. It owns the dataset state, the field objects
// and their definitions, and a ring of record buffers; a subclass supplies the records through
// the virtual hooks below (the engine's datasets, an in-memory test dataset).
//
// The ring: BufferCount buffers hold consecutive records of the current order (as many as the
// largest data link asks for, at least 1), plus one scratch buffer at index BufferCount into
// which the next record is fetched. ActiveRecord is the index of the current record. Moving
// within the ring costs nothing; moving past either end fetches one record (GetRecord with
// gmNext or gmPrior) and drops the record at the other end when the ring is full. Before a
// fetch the subclass's cursor is put on the record next to which it must read (SetCurrentRecord:
// InternalSetToRecord, or InternalFirst / InternalLast for buffers flagged bfBOF / bfEOF).
//
// Subclass contract:
//  - AllocRecordBuffer / FreeRecordBuffer own the buffers; every buffer carries a bookmark flag
//    and BookmarkSize bytes of bookmark data that the subclass reads and writes.
//  - InternalOpen opens the cursor, fills FieldDefs, creates and binds the fields (CreateFields
//    when DefaultFields, then BindFields(true)) and sets BookmarkSize; the cursor then stands
//    before the first record. InternalClose undoes it (BindFields(false), DestroyFields when
//    DefaultFields) and must cope with an open that failed half way.
//  - GetFieldData / SetFieldData pick the buffer that the state means (browse, edit, insert: the
//    active buffer; dsCalcFields: CalcBuffer; dsOldValue: the record before Edit; ...).
//    SetFieldData refuses states outside IsWriteState with "Dataset not in edit or insert mode"
//    and ends with DataEvent(deFieldChange, field) except in dsCalcFields, dsFilter, dsNewValue.
//  - A derived destructor calls Destroying() and Close() (the hooks are gone once ~TDataSet
//    runs). Closing a dataset being destroyed cancels a pending edit and fires no events.
//
// Events: Before/After pairs around open, close, insert, edit, post, cancel, delete, refresh and
// scroll. AfterScroll fires once per navigation request that moved (or tried to move) the
// current record, once after an open that found records, and not after an open of an empty
// result. Data links hear of every change through their data sources (DataEvent), unless
// DisableControls is in force; EnableControls then sends one catch-up notification.
//
// Errors are EDatabaseError with the dataset's name as prefix.
#include "platform/component/Component.h"
#include "platform/db/DBTypes.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/ProviderSupport.h"
#include "platform/db/Variant.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataSource;
class TDataLink;
class TField;
class TStream;

class TDataSet : public TComponent, public IProviderSupport {
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet& dataSet)>;
    using TFilterRecordEvent = std::function<void(TDataSet& dataSet, bool& accept)>;

    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;

    // --- state ---
    TDataSetState State() const { return state_; }
    bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
    // Closing while editing or inserting cancels the change first.
    virtual void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Modified() const { return modified_; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return recordCount_ == 0; }
    bool Found() const { return found_; }
    virtual bool CanModify() { return true; }
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }

    void CheckActive() const;   // "Cannot perform this operation on a closed dataset"
    void CheckInactive() const; // "Cannot perform this operation on an open dataset"
    // Posts a modified record (cancels an unmodified one) so that the dataset can move.
    void CheckBrowseMode();

    // --- navigation ---
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // The number of records actually moved (negative backwards).
    int MoveBy(int distance);
    virtual void Refresh();
    // Refills the ring around the cursor's record: rmExact requires that record to exist
    // ("Record not found"), rmCenter puts it in the middle of the ring.
    void Resync(TResyncMode mode);
    // Puts the cursor on the active record, if it is elsewhere.
    void UpdateCursorPos();
    // Forgets where the cursor is, so the next fetch positions it again.
    void CursorPosChanged() { currentRecord_ = -1; }

    int RecNo() { return GetRecNo(); }
    void SetRecNo(int value) { SetRecNoValue(value); }
    int RecordCount() { return GetRecordCount(); }
    int RecordSize() { return GetRecordSize(); }

    // --- editing ---
    void Append();
    void Insert();
    // Edit of an empty dataset inserts.
    void Edit();
    // "Dataset not in edit or insert mode" outside edit, insert and set-key.
    virtual void Post();
    virtual void Cancel();
    // A record being edited is cancelled first; one being inserted is simply cancelled.
    void Delete();
    // Lets the controls write their pending edits (deUpdateRecord).
    void UpdateRecord();
    // A new record with the values given for the fields in their order (a null value, or a
    // field past the list, stays empty), stored at once through InternalAddRecord, as Post
    // does. A failure leaves the record being inserted, so the caller may post or cancel.
    void InsertRecord(const std::vector<TVariant>& values);
    void AppendRecord(const std::vector<TVariant>& values);

    // --- bookmarks ---
    int BookmarkSize() const { return bookmarkSize_; }
    bool BookmarkAvailable();
    // Empty when the current record has none (empty dataset, record not yet posted).
    TBookmark GetBookmark();
    // Nothing for an empty bookmark; a bookmark of the wrong size is "Record not found".
    void GotoBookmark(const TBookmark& bookmark);
    virtual bool BookmarkValid(const TBookmark&) { return false; }
    virtual int CompareBookmarks(const TBookmark&, const TBookmark&) { return 0; }

    // --- searching ---
    // keyFields are ";"-separated, one value per key field.
    virtual bool Locate(const std::string& keyFields, const std::vector<TVariant>& keyValues,
                        TLocateOptions options);
    // The result fields' values of the first matching record; empty when none matches.
    virtual std::vector<TVariant> Lookup(const std::string& keyFields,
                                         const std::vector<TVariant>& keyValues,
                                         const std::string& resultFields);
    bool FindFirst() { return found_ = FindRecord(true, true); }
    bool FindLast() { return found_ = FindRecord(true, false); }
    bool FindNext() { return found_ = FindRecord(false, true); }
    bool FindPrior() { return found_ = FindRecord(false, false); }

    // --- filter ---
    const std::string& Filter() const { return filterText_; }
    virtual void SetFilterText(const std::string& text) { filterText_ = text; }
    bool Filtered() const { return filtered_; }
    virtual void SetFiltered(bool filtered) { filtered_ = filtered; }
    TFilterOptions FilterOptions() const { return filterOptions_; }
    virtual void SetFilterOptions(TFilterOptions options) { filterOptions_ = options; }
    const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
    virtual void SetOnFilterRecord(TFilterRecordEvent handler) {
        onFilterRecord_ = std::move(handler);
    }

    // --- fields ---
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    // Clears and refills FieldDefs (InternalInitFieldDefs), opening the cursor for the purpose
    // when the dataset is closed.
    virtual void InitFieldDefs();
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField* Fields(int index) const; // "Field index out of range"
    TField* FindField(const std::string& name) const;
    TField* FieldByName(const std::string& name) const; // "Field '%s' not found"
    TField* FieldByNumber(int fieldNo) const;           // nullptr when none
    // The fields named in a ";"-separated list, each looked up with FieldByName.
    std::vector<TField*> GetFieldList(const std::string& names) const;
    bool DefaultFields() const { return defaultFields_; }
    // The value of a field as the given state reads it (old value, ...), Null for calculated.
    virtual TVariant GetStateFieldValue(TDataSetState state, TField* field);
    // Copies the field's value in record form into buffer; false when it is NULL (buffer may be
    // nullptr to ask only that).
    virtual bool GetFieldData(TField* field, void* buffer) = 0;
    // A stream over a BLOB field's value in the current state's record (nullptr from a subclass
    // without BLOB fields). A read stream of a NULL value reads nothing.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) = 0;

    // --- controls ---
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ != 0; }
    // A master data source whose records drive this dataset (detail tables and queries).
    virtual TDataSource* GetDataSource() const { return nullptr; }
    // Whether following master data sources from this one leads back to this dataset.
    bool IsLinkedTo(TDataSource* dataSource) const;
    // Tells the data sources (and through them the links) what happened. For deFieldChange the
    // changed field; for deDataSetScroll and deDataSetChange info is how far the buffered
    // records moved within the ring (negative when the ring dropped records at its front).
    void DataEvent(TDataEvent event, TField* field) { Notify(event, 0, field); }
    void DataEvent(TDataEvent event, int info = 0) { Notify(event, info, nullptr); }
    // Fills the index definitions of a subclass that has them (TIndexDefs::Update).
    virtual void UpdateIndexDefs() {}

    // --- events ---
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;

protected:
    // --- hooks for the subclass, in the order the framework uses them ---
    virtual void OpenCursor(bool infoQuery);
    virtual void CloseCursor();
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    // doCheck: raise on a read error instead of answering grError.
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual int GetRecordSize() { return 0; }
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalGotoBookmark(const uint8_t* bookmark) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
    virtual void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) = 0;
    virtual void InternalInsert() {}
    virtual void InternalEdit() {}
    // Checks the required fields; a subclass stores the record after calling it.
    virtual void InternalPost();
    // Stores a record that InsertRecord or AppendRecord filled (the required fields are
    // checked); by default as a post.
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append);
    virtual void InternalCancel() {}
    virtual void InternalDelete() = 0;
    virtual void InternalRefresh() {}
    virtual void SetFieldData(TField* field, const void* buffer) = 0;
    virtual void ClearCalcFields(TRecordBuffer) {}
    virtual void CalculateFields(TRecordBuffer buffer);
    virtual int GetRecNo() { return -1; }
    virtual void SetRecNoValue(int) {}
    virtual int GetRecordCount() { return -1; }
    virtual bool GetCurrentRecord(TRecordBuffer) { return false; }
    virtual bool FindRecord(bool, bool) { return false; }

    virtual void DoBeforeOpen() { Fire(BeforeOpen); }
    virtual void DoAfterOpen() { Fire(AfterOpen); }
    virtual void DoBeforeClose() { Fire(BeforeClose); }
    virtual void DoAfterClose() { Fire(AfterClose); }
    virtual void DoBeforeInsert() { Fire(BeforeInsert); }
    virtual void DoAfterInsert() { Fire(AfterInsert); }
    virtual void DoBeforeEdit() { Fire(BeforeEdit); }
    virtual void DoAfterEdit() { Fire(AfterEdit); }
    virtual void DoBeforePost() { Fire(BeforePost); }
    virtual void DoAfterPost() { Fire(AfterPost); }
    virtual void DoBeforeCancel() { Fire(BeforeCancel); }
    virtual void DoAfterCancel() { Fire(AfterCancel); }
    virtual void DoBeforeDelete() { Fire(BeforeDelete); }
    virtual void DoAfterDelete() { Fire(AfterDelete); }
    virtual void DoBeforeScroll() { Fire(BeforeScroll); }
    virtual void DoAfterScroll() { Fire(AfterScroll); }
    virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
    virtual void DoAfterRefresh() { Fire(AfterRefresh); }
    virtual void DoOnCalcFields() { Fire(OnCalcFields); }
    virtual void DoOnNewRecord() { Fire(OnNewRecord); }

    // --- provider support: no SQL, no transactions, no records written on a provider's behalf;
    // a statement is refused with "SQL not supported" (DataSetProvider.cpp) ---
    void PSEndTransaction(bool) override {}
    int PSExecuteStatement(const std::string& sql, const TParams* params) override;
    std::string PSGetQuoteChar() override { return {}; }
    bool PSInTransaction() override { return false; }
    bool PSIsSQLBased() override { return false; }
    bool PSIsSQLSupported() override { return false; }
    void PSStartTransaction() override {}
    bool PSUpdateRecord(TUpdateKind, TDataSet&) override { return false; }

    // --- services for the subclass ---
    void SetState(TDataSetState state);
    // A state entered only to read or compute values; no notifications meanwhile.
    TDataSetState SetTempState(TDataSetState state);
    void RestoreState(TDataSetState state);
    void SetModified(bool modified) { modified_ = modified; }
    void SetBookmarkSize(int size) { bookmarkSize_ = size; }
    void CheckCanModify(); // "Cannot modify a read-only dataset"

    TRecordBuffer ActiveBuffer() const;
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }
    int BufferCount() const { return bufferCount_; }
    // Buffer i of the ring (index BufferCount is the scratch buffer).
    TRecordBuffer Buffer(int index) const { return buffers_.at(static_cast<size_t>(index)); }
    int ActiveRecord() const { return activeRecord_; }
    int BufferedRecordCount() const { return recordCount_; }
    int CalcFieldsSize() const { return calcFieldsSize_; }
    // Computes the calculated fields of a buffer in the dsCalcFields state.
    void GetCalcFields(TRecordBuffer buffer);

    void CreateFields();
    // Binding ties data fields to their definitions by name ("Field '%s' not found", type and
    // size mismatches) and lays out the calculated area; unbinding forgets the numbers.
    void BindFields(bool binding);
    void DestroyFields();

private:
    friend class TField;
    friend class TFieldDefs;
    friend class TDataSource;
    friend class TDataLink;

    void Fire(const TDataSetNotifyEvent& event) {
        if (event) event(*this);
    }
    void Notify(TDataEvent event, int info, TField* field);
    void AddField(TField* field);
    void RemoveField(TField* field);
    // "Duplicate field name '%s'" when another field than except has the name.
    void CheckFieldName(const std::string& name, const TField* except = nullptr) const;
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);

    void DoInternalOpen();
    void SetBufListSize(int size);
    int LinkBufferCount() const;
    void SetBufferCount(int count);
    void UpdateBufferCount();
    void MoveBuffer(int from, int to);
    void SetCurrentRecord(int index);
    void ActivateBuffers();
    void ClearBuffers();
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void InitRecord(TRecordBuffer buffer);
    void BeginInsertAppend();
    void EndInsertAppend();
    void FreeFieldBuffers();
    void UpdateCalcFields();
    // "Field '%s' must have a value" for the first required data field that is empty.
    void CheckRequiredFields();
    // The frame of Post around the hook that stores the record.
    void StoreRecord(const std::function<void()>& store);
    void AddRecord(const std::vector<TVariant>& values, bool append);

    TDataSetState state_ = dsInactive;
    bool modified_ = false;
    bool bof_ = true;
    bool eof_ = true;
    bool found_ = false;
    bool autoCalcFields_ = true;
    bool defaultFields_ = false;

    std::vector<TRecordBuffer> buffers_;
    int bufferCount_ = 0;
    int recordCount_ = 0;
    int activeRecord_ = 0;
    int currentRecord_ = -1;
    TRecordBuffer calcBuffer_ = nullptr;
    int bookmarkSize_ = 0;
    int calcFieldsSize_ = 0;

    int disableCount_ = 0;
    TDataSetState disableState_ = dsInactive;
    TDataEvent enableEvent_ = deDataSetChange;

    TFieldDefs fieldDefs_;
    std::vector<TField*> fields_;
    std::vector<TDataSource*> dataSources_;

    std::string filterText_;
    bool filtered_ = false;
    TFilterOptions filterOptions_ = 0;
    TFilterRecordEvent onFilterRecord_;
};
