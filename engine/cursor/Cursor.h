#pragma once
// TZDBCursor: one open view of one table for one engine session. It holds the settings the
// opener fills in, the field, index and constraint definitions as the cursor shows them, the
// caller's record buffer and the position, the range, search key and filter, the open BLOB
// objects and the result of the last record operation. The engine-independent routines live
// here (record layout, field values in the buffer, projection, ranges); the operations on a
// table are the virtual slots, implemented by the local cursor on the table-data layer.
//
// Record buffer layout, shared with the datasets:
//   [field area: DataSize bytes, starting with the null bitmap, bit set = NULL]
//   [bookmark: the 6-byte row id][bookmark flag: 1 byte][calculated-field area of the dataset]
// A new record's bookmark flag is bfInserted and its row id -1 in both parts until it is posted.
//
// Record operations (Edit, Post, Cancel, Delete) never raise for conflicts and lock failures;
// they leave a result code (CursorResult.h) and its text in the cursor.
#include "engine/cursor/CursorResult.h"
#include "engine/tables/ConstraintDefs.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/GetRecordRequest.h"
#include "engine/tables/IndexDefs.h"
#include "engine/tables/TableCursor.h"
#include "engine/values/ZDBVariant.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TStream;
class TZDBBaseSession;

// What the opener sets before Open (or before a table-level operation).
struct TZDBCursorSettings {
    std::string TableName;
    // Open the table for this session alone.
    bool Exclusive = false;
    // No changes; the table layer may raise it on open.
    bool ReadOnly = false;
    // The table lives in the MEMORY database.
    bool InMemory = false;
    // The table is a temporary table (TEMP database).
    bool Temporary = false;
    // Keep the table's temporary work data in memory instead of temporary files.
    bool NoTemporaryFiles = false;
    // Non-disk databases: create the table from the given definitions when it is missing.
    bool CreateIfMissing = false;
    // Open the table in the table layer's repair mode.
    bool RepairMode = false;
};

// The bookmark flag byte after the row id.
enum TZDBBookmarkFlag : uint8_t {
    bfCurrent = 0,
    bfBOF = 1,
    bfEOF = 2,
    bfInserted = 3,
};

// Modes of OpenBlob.
enum TZDBBlobOpenMode : int32_t {
    bomWrite = 0,
    bomRead = 1,
    bomReadWrite = 2,
};

// Options of Locate and LocateValue.
struct TZDBLocateOptions {
    bool CaseInsensitive = false;
    bool PartialKey = false;
};

class TZDBCursor {
public:
    // Bytes after the field area: the row id and the bookmark flag.
    static constexpr int32_t BookmarkSize = 6;
    static constexpr int32_t BookmarkFlagSize = 1;
    static constexpr int32_t BufferTailSize = BookmarkSize + BookmarkFlagSize;

    explicit TZDBCursor(TZDBBaseSession& session);
    virtual ~TZDBCursor();
    TZDBCursor(const TZDBCursor&) = delete;
    TZDBCursor& operator=(const TZDBCursor&) = delete;

    // Slots, in this order.
    // 0. Deletes an existing table of the name first; closes the cursor again on failure.
    virtual void CreateTable(const TZDBFieldDefs& fields, const TZDBIndexDefs& indexes,
                             const TZDBConstraintDefs& constraints) = 0;
    // 1-3. "Table '%s' not found" (20132, 20133, 20134) when the table does not exist.
    virtual void DeleteTable() = 0;
    virtual void EmptyTable() = 0;
    // "Table %s already exists" (30451); "Cannot rename table '%s' into itself" (30452). The
    // cursor's table name becomes the new name.
    virtual void RenameTable(const std::string& newName) = 0;
    // 4. Copies the table's definitions and computes the record layout.
    virtual void InitFieldDefs() = 0;
    // 5. Nothing when already open. The definitions (may be null) create a missing MEMORY or
    // TEMP table when CreateIfMissing is set.
    virtual void Open(const TZDBFieldDefs* fields, const TZDBIndexDefs* indexes,
                      const TZDBConstraintDefs* constraints) = 0;
    // 6. Nothing when closed.
    virtual void Close() = 0;
    // 7-8. The table data's lock, held across several calls.
    virtual void LockTableData() = 0;
    virtual void UnlockTableData() = 0;
    // 9-10. A table lock of a kind (TZDBTableLockKind) for this session; false when it could
    // not be had in the tries given.
    virtual bool LockTable(uint8_t kind, int32_t tries, int32_t delayMs, bool relaxed) = 0;
    virtual void UnlockTable(uint8_t kind, bool relaxed) = 0;
    // 11. Renames a visible field: "Field '%s' not found" (30345), "Cannot rename field '%s'.
    // Field '%s' already exists" (30346).
    virtual void RenameField(const std::string& oldName, const std::string& newName);
    // 12. The cursor's copy of the index definitions, into the given list.
    virtual void GetIndexDefs(TZDBIndexDefs& indexes);
    // 13. "Cannot create index '%s'. Index already exists" (20022).
    virtual void AddIndex(const TZDBIndexDef& index) = 0;
    // 14. "Cannot delete index '%s'. Index not found" (20021).
    virtual void DeleteIndex(const std::string& name) = 0;
    virtual void DeleteAllIndexes() = 0;
    // 16. An index whose leading columns are the fields with the directions ("ASC", "DESC")
    // and cases ("CASE", "NO_CASE"); made as a temporary index when none fits. Its name.
    virtual void FindOrCreateIndex(const std::vector<std::string>& fieldNames,
                                   const std::vector<std::string>& directions,
                                   const std::vector<std::string>& cases,
                                   std::string& indexName) = 0;
    virtual bool IndexExists(const std::vector<std::string>& fieldNames,
                             const std::vector<std::string>& directions,
                             const std::vector<std::string>& cases) = 0;
    // 18. Field numbers in the visible lists: "Invalid field number - FieldNo = %d,
    // FieldCount = %d" (10501 source, 10502 target).
    virtual void CopyFieldValue(int32_t fieldNo, TZDBCursor& target, int32_t targetFieldNo) = 0;
    // As CopyFieldValue, but a BLOB value of a stored base record going into a query's
    // temporary result may stay in the base record and be read from there (BlobLink.h).
    virtual void LinkFieldValue(int32_t fieldNo, TZDBCursor& target, int32_t targetFieldNo) {
        CopyFieldValue(fieldNo, target, targetFieldNo);
    }
    // 19. Every field NULL, the rest zero, then (unless temporary) the defaults when asked.
    virtual void InitRecord(uint8_t* buffer, bool applyDefaults) = 0;
    // 20. Frees a buffer allocated with BufferSize bytes from the engine's memory manager and
    // sets the pointer to null.
    virtual void FreeRecordBuffer(uint8_t*& buffer);
    // 21. The records the cursor sees under its range, filter and conditions.
    virtual int64_t GetRecordCount() = 0;
    // 22. Fills the current buffer: a TZDBGetRecordResult (0 found, 1 before first, 2 after
    // last, other values errors).
    virtual int32_t GetRecord(TZDBGetRecordMode mode) = 0;
    // 23-24. 1-based ordinal in the current order; -1 when not on a record.
    virtual void SetRecNo(int64_t recNo) = 0;
    virtual int64_t GetRecNo() = 0;
    // 25-26. Only set the position before the first or after the last record.
    virtual void First() = 0;
    virtual void Last() = 0;
    // 27-31. Record operations; the result code is left in the cursor.
    virtual void Insert() = 0;
    virtual void Edit() = 0;
    virtual void Cancel(bool inserting) = 0;
    virtual void Post(bool inserting) = 0;
    virtual void Delete() = 0;
    // 32. Makes an index over the condition fields current and keeps their number.
    virtual void SetSearchConditions(const std::vector<std::string>& fieldNames,
                                     const std::vector<std::string>& directions,
                                     const std::vector<std::string>& cases) = 0;
    // 33-34. The filter text of the expression layer.
    virtual void SetFilter(const std::string& text, bool caseInsensitive, bool partialCompare) = 0;
    virtual void ClearFilter() = 0;
    // 35. Key fields separated by ';', one value each; true and positioned when found.
    virtual bool Locate(const std::string& keyFields, const std::vector<TZDBVariant>& keyValues,
                        const TZDBLocateOptions& options) = 0;
    // 36. Searches the current index for the search key (SetSearchKey); exactly or the nearest
    // following key.
    virtual bool GotoKey(bool nearest) = 0;
    virtual bool LocateValue(int32_t fieldNo, const TZDBVariant& value,
                             const TZDBLocateOptions& options) = 0;
    // 38. A BLOB object of a field (table view) of the current buffer, owned by the cursor
    // until CloseBlob; null when the record is gone or the table cannot be read now. Writing
    // twice at once: "BLOB field already opened. FieldNo = %d, FieldName = %s" (10115).
    virtual TStream* OpenBlob(bool inserting, bool editing, bool browsing, int32_t mode,
                              int32_t fieldNo) = 0;
    // 39. Hands written content to the record buffer and frees the field's BLOB objects.
    virtual void CloseBlob(int32_t fieldNo) = 0;
    // 40. Frees the open BLOB objects: all, or those opened for writing.
    virtual void FreeBlobs(bool writeOnly) = 0;
    // 41. The last value this session drew from the field's counter.
    virtual int64_t GetLastSequenceValue(int32_t fieldNo) = 0;
    // 42-44. One commit for many record changes outside a transaction.
    virtual void BeginBatch() = 0;
    virtual void CommitBatch() = 0;
    virtual void RollbackBatch() = 0;
    // 45. Constraints of the current buffer; raises when asked, else returns false.
    virtual bool CheckConstraints(bool raise) = 0;

    // The whole value of a BLOB field (table view) of a record of this cursor's table, read
    // through a BLOB stream into `bytes` (empty for NULL); the record is left as it is and
    // nothing stays cached for it. Expressions read the MEMO fields of the records they test.
    virtual void ReadBlobValue(const uint8_t* record, int32_t fieldNo, std::string& bytes) = 0;

    TZDBCursorSettings& Settings() { return settings_; }
    const TZDBCursorSettings& Settings() const { return settings_; }
    TZDBBaseSession& Session() const { return session_; }
    bool IsOpen() const { return open_; }

    // Definitions: the visible list (what callers number fields by) and the table view.
    const TZDBFieldDefs& FieldDefs() const { return fieldDefs_; }
    const TZDBFieldDefs& TableFieldDefs() const { return tableFieldDefs_; }
    const TZDBIndexDefs& IndexDefs() const { return indexDefs_; }
    const TZDBConstraintDefs& ConstraintDefs() const { return constraintDefs_; }
    // The table field a visible field shows.
    int32_t TableFieldNo(int32_t fieldNo) const;

    // Record layout.
    int32_t DataSize() const { return dataSize_; }
    int32_t BookmarkOffset() const { return dataSize_; }
    int32_t BookmarkFlagOffset() const { return dataSize_ + BookmarkSize; }
    int32_t CalcFieldOffset() const { return dataSize_ + BufferTailSize; }
    // The dataset enlarges it by its calculated fields.
    int32_t BufferSize() const { return bufferSize_; }
    void SetBufferSize(int32_t size) { bufferSize_ = size; }

    // The caller's buffer for the next call, and the pre-edit image for an update.
    uint8_t* Buffer() const { return table_.Buffer; }
    void SetBuffer(uint8_t* buffer) { table_.Buffer = buffer; }
    const uint8_t* OldBuffer() const { return oldBuffer_; }
    void SetOldBuffer(const uint8_t* buffer) { oldBuffer_ = buffer; }

    // Position.
    TZDBRecordID RecordID() const { return table_.RecordID; }
    void SetRecordID(const TZDBRecordID& id);
    bool BeforeFirst() const { return table_.BeforeFirst; }
    bool AfterLast() const { return table_.AfterLast; }
    // A buffer's bookmark: the row id and its flag.
    static TZDBRecordID BookmarkOf(const uint8_t* buffer, int32_t bookmarkOffset);
    void SetBookmark(uint8_t* buffer, const TZDBRecordID& id, uint8_t flag) const;

    // Field values in the current buffer, by visible field number; a number outside the list
    // raises "Invalid field number - FieldNo = %d, FieldCount = %d" with the caller's code.
    bool IsFieldNull(int32_t fieldNo, int32_t errorCode) const;
    TZDBVariant GetFieldValue(int32_t fieldNo, int32_t errorCode) const;
    // A NULL value sets the null flag; any other clears it and stores the converted bytes.
    void SetFieldValue(int32_t fieldNo, const TZDBVariant& value, int32_t errorCode);
    // Zero-fills the bytes after every text value (all of a NULL text field) so that equal
    // records compare equal byte for byte.
    void ClearTextTails(uint8_t* buffer) const;

    // Visible fields renamed as aliases (SQL): "Error - different lists length. L1 = %d, L2 =
    // %d" (10321), "No fields were specified while setting projection" (10322), "Cannot find
    // field %s" (10323); a repeated alias gets "_1", "_2", ... appended.
    void SetProjection(const std::vector<std::string>& sourceNames,
                       const std::vector<std::string>& aliases);

    // The current index by name; an unknown name gives id -1 (natural order).
    void SetIndexName(const std::string& name);
    const std::string& IndexName() const { return indexName_; }
    int32_t IndexID() const { return table_.IndexID; }

    // A range over the current index: key buffers laid out like records, exclusive flags (the
    // key itself outside) and key field counts (0: every field of the index). Null keys leave
    // that end open.
    void SetRange(const uint8_t* startKey, bool startExclusive, int32_t startFieldCount,
                  const uint8_t* endKey, bool endExclusive, int32_t endFieldCount);
    void ClearRange();
    bool HasRange() const { return table_.Range.Active(); }
    // The key GotoKey looks for, laid out like a record.
    void SetSearchKey(const uint8_t* keyRecord, int32_t keyFieldCount, bool partialKey);
    int32_t SearchConditionCount() const { return searchConditionCount_; }
    // The SQL condition of a query's leaf (owned by the caller, null: none): records that do
    // not satisfy it are skipped, and its comparisons may narrow the scan through an index.
    void SetCondition(IZDBScanExpression* condition);
    // A test of each candidate record; records it rejects are skipped.
    void SetFilterCallback(std::function<bool(const uint8_t* record)> callback);
    bool HasFilterCallback() const { return static_cast<bool>(table_.Filter); }
    // The range, filter or conditions changed: counts and positions must be found again.
    void InvalidateRecordBitmap();

    // Result of the last record operation.
    int32_t ResultCode() const { return resultCode_; }
    const std::string& ResultText() const { return resultText_; }

protected:
    // Takes the table's definitions, numbers the table view when there is no projection, and
    // computes the record layout.
    void AssignFieldDefs(const TZDBFieldDefs& fields, const TZDBConstraintDefs& constraints);
    void AssignIndexDefs(const TZDBIndexDefs& indexes);
    void SetResult(int32_t code, std::string text = {});
    // The table field definition of a visible field, checked.
    const TZDBFieldDef& CheckedField(int32_t fieldNo, int32_t errorCode) const;
    void ClearDefinitions();

    TZDBBaseSession& session_;
    TZDBCursorSettings settings_;
    bool open_ = false;
    TZDBFieldDefs fieldDefs_;
    TZDBFieldDefs tableFieldDefs_;
    std::vector<int32_t> tableFieldNos_;
    bool projected_ = false;
    TZDBIndexDefs indexDefs_;
    TZDBConstraintDefs constraintDefs_;
    std::string indexName_;
    int32_t dataSize_ = 0;
    int32_t bufferSize_ = BufferTailSize;
    const uint8_t* oldBuffer_ = nullptr;
    // Session, buffer, position, index, options and restrictions (range, filter callback,
    // conditions, record bitmap) as the table layer reads them.
    TZDBTableCursor table_;

    std::vector<uint8_t> searchKey_;
    int32_t searchKeyFieldCount_ = 0;
    bool searchKeyPartial_ = false;
    int32_t searchConditionCount_ = 0;

    int32_t resultCode_ = crOK;
    std::string resultText_;
};
