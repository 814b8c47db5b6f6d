#pragma once
// TZDBLocalCursor: the cursor of this process's own engine. It finds or makes the table data
// object of its table in the session's database data (shared by every cursor of every session
// on that database), and carries out each slot on it.
//
// Contract:
// - Table-level operations run under the database data's critical section; record operations
//   under the table data's, released on every path.
// - In a multi-user disk database, Edit takes an edit table lock and a record lock that stay
//   until Post or Cancel; Post and Delete take their table and record locks for the operation
//   only. Every lock taken is released on every path, also when the operation raises.
// - Conflicts and lock failures are result codes, not errors (CursorResult.h).
// - Filter texts and Locate keys become conditions through the expression compiler the SQL
//   layer registers (ExpressionCompiler.h); the cursor owns its filter's condition.
#include "engine/cursor/Cursor.h"
#include "engine/storage/TableLockKind.h"
#include "engine/tables/BlobLink.h"
#include "engine/tables/ScanExpression.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TZDBDatabaseData;
class TZDBDiskTableData;
class TZDBLocalBLOBStream;
class TZDBLocalSession;
class TZDBTableData;

// How long a multi-user cursor keeps asking for its locks (tests shorten them).
struct TZDBCursorLockWaits {
    // Edit's table lock and the record lock of Edit and Delete (at most 1.5 s).
    TZDBTableLockWait EditTable{100, 900};
    TZDBTableLockWait Record{100, 15};
    // Post and Delete ask for their table lock one try at a time, pausing in between.
    TZDBTableLockWait PostTable{40, 2250};
    TZDBTableLockWait DeleteTable{100, 900};
    // Reads that need a stable table: OpenBlob and GotoKey.
    TZDBTableLockWait Read{40, 2250};
};

class TZDBLocalCursor : public TZDBCursor {
public:
    explicit TZDBLocalCursor(TZDBLocalSession& session);
    // Closes first.
    ~TZDBLocalCursor() override;

    void CreateTable(const TZDBFieldDefs& fields, const TZDBIndexDefs& indexes,
                     const TZDBConstraintDefs& constraints) override;
    void DeleteTable() override;
    void EmptyTable() override;
    void RenameTable(const std::string& newName) override;
    void InitFieldDefs() override;
    // A table missing from a MEMORY or TEMP database without CreateIfMissing: "Table not
    // found, table name = %s" (10028).
    void Open(const TZDBFieldDefs* fields, const TZDBIndexDefs* indexes,
              const TZDBConstraintDefs* constraints) override;
    void Close() override;
    void LockTableData() override;
    void UnlockTableData() override;
    bool LockTable(uint8_t kind, int32_t tries, int32_t delayMs, bool relaxed) override;
    void UnlockTable(uint8_t kind, bool relaxed) override;
    void RenameField(const std::string& oldName, const std::string& newName) override;
    void GetIndexDefs(TZDBIndexDefs& indexes) override;
    void AddIndex(const TZDBIndexDef& index) override;
    void DeleteIndex(const std::string& name) override;
    void DeleteAllIndexes() override;
    void FindOrCreateIndex(const std::vector<std::string>& fieldNames,
                           const std::vector<std::string>& directions,
                           const std::vector<std::string>& cases, std::string& indexName) override;
    bool IndexExists(const std::vector<std::string>& fieldNames,
                     const std::vector<std::string>& directions,
                     const std::vector<std::string>& cases) override;
    void CopyFieldValue(int32_t fieldNo, TZDBCursor& target, int32_t targetFieldNo) override;
    // Links a disk table's stored value into a temporary table; copies otherwise (other
    // tables, a null or unposted value).
    void LinkFieldValue(int32_t fieldNo, TZDBCursor& target, int32_t targetFieldNo) override;
    // The value a link of this cursor's table names, read under the table's read lock
    // ("Table is locked", 20215) while the record is as the link saw it, else 20195.
    TZDBBlobValue ReadLinkedValue(const TZDBBlobLink& link);
    void InitRecord(uint8_t* buffer, bool applyDefaults) override;
    void FreeRecordBuffer(uint8_t*& buffer) override;
    int64_t GetRecordCount() override;
    int32_t GetRecord(TZDBGetRecordMode mode) override;
    void SetRecNo(int64_t recNo) override;
    int64_t GetRecNo() override;
    void First() override;
    void Last() override;
    void Insert() override;
    void Edit() override;
    void Cancel(bool inserting) override;
    void Post(bool inserting) override;
    void Delete() override;
    void SetSearchConditions(const std::vector<std::string>& fieldNames,
                             const std::vector<std::string>& directions,
                             const std::vector<std::string>& cases) override;
    // Filter text errors are the expression parser's.
    void SetFilter(const std::string& text, bool caseInsensitive, bool partialCompare) override;
    void ClearFilter() override;
    // Key fields by visible name ("Cannot find field %s", 10323), one value each ("Error -
    // different lists length. L1 = %d, L2 = %d", 10321).
    bool Locate(const std::string& keyFields, const std::vector<TZDBVariant>& keyValues,
                const TZDBLocateOptions& options) override;
    // Multi-user: under a read lock, else "Table is locked" (20215).
    bool GotoKey(bool nearest) override;
    bool LocateValue(int32_t fieldNo, const TZDBVariant& value,
                     const TZDBLocateOptions& options) override;
    TStream* OpenBlob(bool inserting, bool editing, bool browsing, int32_t mode,
                      int32_t fieldNo) override;
    void CloseBlob(int32_t fieldNo) override;
    void FreeBlobs(bool writeOnly) override;
    void ReadBlobValue(const uint8_t* record, int32_t fieldNo, std::string& bytes) override;
    int64_t GetLastSequenceValue(int32_t fieldNo) override;
    void BeginBatch() override;
    void CommitBatch() override;
    void RollbackBatch() override;
    bool CheckConstraints(bool raise) override;

    TZDBCursorLockWaits LockWaits;

private:
    class TLockHold;
    class TTableDataLock;

    TZDBDatabaseData& Database() const;
    TZDBTableData& Table() const;
    // The disk table data of a multi-user database, whose locks the record operations take;
    // null otherwise.
    TZDBDiskTableData* SharedDiskTable() const;
    bool OnDisk() const;
    // The settings the table layer reads from the cursor.
    void PrepareTableCursor();
    // The table data object of the cursor's table in the database data's list, made when
    // missing (a disk table reads the stored table when it is opened).
    TZDBTableData& FindOrMakeTableData();
    // For table-level operations: the table must exist ("Table '%s' not found", existsCode)
    // and have a table data object ("Table not found, table name = %s", dataCode).
    TZDBTableData& ExistingTableData(int32_t existsCode, int32_t dataCode);
    void RefreshDefinitions();
    // The object ids of the table's fields, read by a short open when nobody has it open.
    std::vector<int32_t> FieldObjectIDs(TZDBTableData& table);
    // What a link compares: the null bitmap and each field's stored part.
    std::vector<uint8_t> StoredImage(const uint8_t* record) const;
    // Re-reads the stored record at the row id into the buffer; false when it is gone.
    bool ReadStored(const TZDBRecordID& id, uint8_t* buffer);
    // The handle of the BLOB cache item a memory record's field names (0: none).
    uint32_t BlobItemHandle(const uint8_t* record, int32_t fieldNo) const;
    // Frees a value that a read (a closing stream, a field copy) loaded into the table's BLOB
    // cache under the handle `loaded`, unless the record names another item by now. Nothing
    // needs it any more (an open stream keeps the bytes it reads), and kept it would outlive
    // its use: a record read again names no item, so it would hold memory until the cursor's
    // table goes.
    void ReleaseLoadedValue(uint8_t* record, int32_t fieldNo, uint32_t loaded);
    // The field area of two records compared as stored (BLOB fields by their stored reference).
    bool SameStored(const uint8_t* a, const uint8_t* b) const;
    // The buffer's row id becomes the cursor's position.
    TZDBRecordID PositionFromBuffer();
    // Asks one try at a time, sleeping the pause between tries without the table data's lock.
    bool LockTablePaused(uint8_t kind, const TZDBTableLockWait& wait);
    // The read lock of a multi-user table for one call (none needed otherwise); false when it
    // could not be had.
    bool TakeReadLock(TLockHold& hold);
    // The table lock of Post and Delete: kept by the transaction inside one, else by `hold`.
    uint8_t ChangeLockKind() const;
    bool LockForChange(TLockHold& hold, uint8_t kind, const TZDBTableLockWait& wait);
    // Post without the locks: the result code.
    int32_t PostRecord(bool inserting);
    int32_t DeleteRecord();
    void ReleaseEditLocks();
    uint8_t EditLockKind() const;
    // Positions on the first record in the cursor's order that satisfies the condition and the
    // cursor's restrictions; multi-user: under a read lock, else "Table is locked" (20215).
    bool LocateFirst(IZDBScanExpression& condition);

    TZDBLocalSession& localSession_;
    TZDBTableData* tableData_ = nullptr;
    std::vector<std::unique_ptr<TZDBLocalBLOBStream>> blobs_;
    // The copy of a record whose BLOB value ReadBlobValue reads.
    std::vector<uint8_t> blobRecord_;
    std::unique_ptr<IZDBScanExpression> filter_;
    // The record as it was at Edit, for a caller that keeps no pre-edit image.
    std::vector<uint8_t> editImage_;
    // Locks Edit took in a multi-user database: the record and the table kind, until Post or
    // Cancel.
    bool editLocked_ = false;
    TZDBRecordID editRecord_;
    uint8_t editTableKind_ = tlkEditLock;
};
