#pragma once
// TZDBDataSet: the common base of the table and query components. It plugs an engine cursor
// into the dataset framework (platform/db/DataSet.h): the framework keeps states, fields and the
// ring of record buffers; this class answers its hooks through the cursor and turns the cursor's
// result codes into errors (EZDBEngineError).
//
// Connection: the dataset finds its connection by DatabaseName in the session SessionName (empty:
// the default session) and holds it while any of its usage flags is set (an open cursor, a table
// operation in progress, ...). The first flag opens the connection through the session and joins
// its dataset list; clearing the last one leaves the list and gives the connection back, so with
// KeepConnection false the connection closes with the last dataset.
//
// Record buffer: the cursor's field area (its DataSize bytes), the 6-byte row id (the bookmark),
// one bookmark-flag byte, then the calculated fields (per field a null byte, 1 = has a value,
// and the value). Bookmarks are 7 bytes; only the row id is copied, compared and positioned on.
//
// Provider support (DataSetProvider.cpp): SQL-based with grave-accent quotes; a provider
// transaction runs on the connection and holds it, under the ProviderTransaction flag, from its
// start to its end; OnUpdateRecord may write a provider's records itself.
//
// BLOBs: CreateBlobStream gives a TZDBBLOBStream over the cursor's BLOB object for the field of
// the current state's record. Written content reaches the record buffer when the stream is freed
// and the database when the record is posted.
#include "client/DatabaseUser.h"
#include "platform/db/DataSet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TZDBCursor;
class TZDBDatabase;
class TZDBBLOBStream;

// The tasks for which a dataset holds its connection.
enum class TZDBDataSetUsage : uint8_t {
    OpenCursor,
    FieldDefs,
    IndexDefs,
    CreateTable,
    DeleteTable,
    EmptyTable,
    RenameTable,
    AddIndex,
    DeleteIndex,
    RenameField,
    CopyTable,
    ImportTable,
    Repair,
    Exists,
    ProviderTransaction,
    ProviderStatement,
    ExecSQL,
};

class TZDBDataSet : public TDataSet, public IZDBDatabaseUser {
public:
    explicit TZDBDataSet(TComponent* owner = nullptr);
    ~TZDBDataSet() override;

    std::string CurrentVersion() const;
    const std::string& DatabaseName() const { return databaseName_; }
    // Closed dataset only; "MEMORY" (any case) also turns InMemory on, any other name off.
    void SetDatabaseName(const std::string& name);
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& name);
    bool InMemory() const { return inMemory_; }
    // True selects the "MEMORY" database.
    void SetInMemory(bool inMemory);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    bool CanModify() override;

    // Offered each record that a provider resolves through this dataset; handled when the
    // answer is uaApplied.
    TUpdateRecordEvent OnUpdateRecord;

    // The cursor (present while open) and the connection in use (while any usage flag is set).
    TZDBCursor* Cursor() const { return cursor_.get(); }
    TZDBDatabase* Database() const { return database_; }

    // Setting the first flag takes the connection, clearing the last one gives it back.
    void SetUsage(TZDBDataSetUsage usage, bool inUse);
    bool InUse(TZDBDataSetUsage usage) const;

    // Field data of the state's record, in the framework's record form.
    bool GetFieldData(TField* field, void* buffer) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& first, const TBookmark& second) override;
    bool Locate(const std::string& keyFields, const std::vector<TVariant>& keyValues,
                TLocateOptions options) override;
    std::vector<TVariant> Lookup(const std::string& keyFields,
                                 const std::vector<TVariant>& keyValues,
                                 const std::string& resultFields) override;

    // Changing the filter of an open dataset re-applies it and moves to the first record.
    void SetFilterText(const std::string& text) override;
    void SetFiltered(bool filtered) override;
    void SetFilterOptions(TFilterOptions options) override;
    void SetOnFilterRecord(TFilterRecordEvent handler) override;

    // Copies a field of the current record into a field of the record that target is inserting
    // or editing: data fields other than BLOBs through the two cursors, others as a value.
    void CopyFieldTo(TField& field, TZDBDataSet& target, TField& targetField);

    // Closes the dataset but keeps its cursor open and hands it over (a query's result table
    // gives its cursor to the query component); null when the dataset is not open.
    std::unique_ptr<TZDBCursor> TakeCursor();
    // The connection is closing: close the dataset (IZDBDatabaseUser).
    void CloseDataSet() override;
    bool IsQuery() const override { return false; }

protected:
    // The cursor of an open: built by the table or query component, unopened or opened; null
    // when none can be made.
    virtual std::unique_ptr<TZDBCursor> CreateHandle() = 0;
    // The key buffer of the set-key state (table component); null without one.
    virtual TRecordBuffer KeyBuffer() const { return nullptr; }
    // Whether a field may be set in the set-key state: a table field of the current index.
    bool IsIndexField(const TField* field) const;
    // Runs when the cursor has given its definitions, before the index field list is built
    // (index selection).
    virtual void PrepareCursor() {}
    // Runs after the fields were bound, before the first records are read (ranges).
    virtual void AfterCursorOpen() {}
    virtual void BeforeCursorClose() {}

    // The cursor or "Nil pointer occured" with the request's code.
    TZDBCursor& CheckCursor(int32_t code) const;
    // A nonzero result code of the cursor becomes an EZDBEngineError.
    void CheckCursorResult() const;
    // The current index's visible field numbers (0-based), rebuilt after an index change.
    void BuildIndexFieldList();
    const std::vector<int32_t>& IndexFieldList() const { return indexFields_; }
    // A record buffer of the cursor's size, zero-filled; for key buffers and scratch reads.
    std::vector<uint8_t> NewBuffer() const;
    // The row id of a buffer's bookmark, and the cursor put on it (before-first and after-last
    // cleared).
    void PutCursorOn(const uint8_t* buffer) const;

    // Framework hooks.
    void OpenCursor(bool infoQuery) override;
    void CloseCursor() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return cursor_ != nullptr; }
    void InternalInitFieldDefs() override;
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    int GetRecordSize() override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalGotoBookmark(const uint8_t* bookmark) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) override;
    void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override;
    void InternalInsert() override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalRefresh() override;
    void SetFieldData(TField* field, const void* buffer) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    int GetRecNo() override;
    void SetRecNoValue(int value) override;
    int GetRecordCount() override;
    bool GetCurrentRecord(TRecordBuffer buffer) override;
    bool FindRecord(bool restart, bool goForward) override;

    // Provider support.
    void PSEndTransaction(bool commit) override;
    // A statement needs the query component to run; without one it is refused.
    int PSExecuteStatement(const std::string& sql, const TParams* params) override;
    std::string PSGetQuoteChar() override { return "`"; }
    bool PSInTransaction() override;
    bool PSIsSQLBased() override { return true; }
    bool PSIsSQLSupported() override { return true; }
    void PSStartTransaction() override;
    bool PSUpdateRecord(TUpdateKind updateKind, TDataSet& delta) override;

private:
    friend class TZDBBLOBStream;

    // The buffer the current state reads and writes; null when there is none.
    TRecordBuffer StateBuffer();
    TZDBDatabase& OpenConnection();
    void ReleaseConnection();
    // Gives the filter (text and handler) to the cursor, or clears it.
    void ApplyFilter(bool filtered);
    void ReapplyFilter();
    bool AcceptRecord(const uint8_t* record);

    // BLOB streams: the cursor's BLOB object of a field in a record buffer (null when the
    // record is gone), and its release when the stream goes.
    TStream* OpenBlob(TField& field, TBlobStreamMode mode, TRecordBuffer buffer);
    void CloseBlob(TField& field, TRecordBuffer buffer, bool modified);
    // A BLOB whose record is gone: browse again once, so that the dataset shows what is there.
    void RefreshAfterLostBlob();

    std::string databaseName_;
    std::string sessionName_;
    bool inMemory_ = false;
    bool readOnly_ = false;

    std::unique_ptr<TZDBCursor> cursor_;
    // TakeCursor's close keeps the cursor here instead of freeing it.
    bool keepCursor_ = false;
    std::unique_ptr<TZDBCursor> taken_;
    TZDBDatabase* database_ = nullptr;
    uint32_t usage_ = 0;

    std::vector<uint8_t> oldImage_;
    std::vector<int32_t> indexFields_;
    // The record the filter state reads: a record under test, or a lookup's scratch buffer
    // (which also has the calculated area).
    const uint8_t* filterRecord_ = nullptr;
    bool filterRecordHasCalcArea_ = false;
    bool refreshingForBlob_ = false;
};
