#pragma once
// TZDBTableData: the engine-side object behind one table of a database, shared by every cursor
// of every session that has the table open. It owns the table's four managers (fields and
// autoincrement values, indexes, constraints, records) and carries out what all kinds of table
// (disk, memory, temporary) do alike: definitions, navigation by index or in physical order,
// RecNo, constraint checks, and the upkeep of every index when a record changes. The kinds
// supply record storage and what they keep beside it (the slots marked per kind).
//
// Contract:
// - Every operation holds the database data's critical section (re-entrant), taken on entry
//   and released on every exit; Lock and Unlock take the same section for a cursor that works
//   on the table across several calls.
// - A change outside a transaction is committed when it succeeds (unless the cursor is in an
//   implicit batch). When it fails, the session's page changes are rolled back and the table's
//   state reloaded before the error passes on, so that no later commit writes half a change.
// - After a session's rollback the record count, change counter and autoincrement values are
//   reloaded and every temporary index counts as stale until it is rebuilt.
#include "engine/storage/DatabaseTable.h"
#include "engine/tables/BaseConstraintManager.h"
#include "engine/tables/BaseFieldManager.h"
#include "engine/tables/BaseIndexManager.h"
#include "engine/tables/BaseRecordManager.h"
#include "engine/tables/BlobValue.h"
#include "engine/tables/TableCursor.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IZDBScanExpression;
class IZDBTableSession;
class TZDBBlobFieldStream;
class TZDBDatabaseData;
class TZDBPageManager;

class TZDBTableData : public IZDBDatabaseTable {
public:
    TZDBTableData(TZDBDatabaseData& database, std::string tableName, TZDBPageManager& pages);
    ~TZDBTableData() override;
    TZDBTableData(const TZDBTableData&) = delete;
    TZDBTableData& operator=(const TZDBTableData&) = delete;

    const std::string& TableName() const override { return tableName_; }
    // After the database rolled the session's page changes back.
    void RollbackSession(int32_t session) override;

    // The database data's critical section, for a cursor's LockTableData / UnlockTableData.
    void Lock();
    void Unlock();

    // Slots, in this order ("per kind": the kind of table supplies it).
    virtual void CreateRecordManager() = 0;
    // Each field gets a new object id; the record layout is computed and the autoincrement
    // values reset.
    virtual void SetFieldDefs(const TZDBFieldDefs& fields);
    virtual void SetIndexDefs(const TZDBIndexDefs& indexes);
    virtual void SetConstraintDefs(const TZDBConstraintDefs& constraints);
    // The memory record size and the offset of the first field (after the null bitmap).
    virtual void GetRecordLayout(int32_t& recordSize, int32_t& firstFieldOffset) const;
    // Commits the session's page changes unless it is in a transaction.
    virtual void CommitSession(IZDBTableSession& session);
    // Rolls the session's page changes back unless it is in a transaction.
    virtual void RollbackSessionChanges(IZDBTableSession& session);
    virtual void CreateTable(TZDBTableCursor& cursor, const TZDBFieldDefs& fields,
                             const TZDBIndexDefs& indexes,
                             const TZDBConstraintDefs& constraints) = 0;
    // The base refuses while other cursors have the table open: "Cannot delete table '%s'.
    // Table is open by another dataset" (20017).
    virtual void DeleteTable(TZDBTableCursor& cursor);
    virtual void EmptyTable(TZDBTableCursor& cursor) = 0;
    // The base refuses while other cursors have the table open: "Cannot rename table '%s'.
    // Table is open by another dataset" (10150); then takes the name.
    virtual void RenameTable(TZDBTableCursor& cursor, const std::string& newName);
    virtual void OpenForCursor(TZDBTableCursor& cursor);
    virtual void CloseForCursor(TZDBTableCursor& cursor);
    // "Field '%s' not found" (30343); "Cannot rename field '%s'. Field '%s' already exists"
    // (30344). Every index column on the field follows.
    virtual void RenameField(TZDBTableCursor& cursor, const std::string& oldName,
                             const std::string& newName);
    // Returns the new index's object id. A primary or unique index that is not temporary also
    // gets its constraint unless skipConstraints.
    virtual int32_t AddIndex(TZDBTableCursor& cursor, const TZDBIndexDef& index,
                             bool skipConstraints);
    virtual void DropIndex(TZDBTableCursor& cursor, int32_t indexID, bool skipConstraints);
    virtual int64_t HighestPosition(int32_t session) = 0;
    virtual int64_t PositionOf(int32_t session, const TZDBRecordID& id) = 0;
    virtual TZDBRecordID RecordIDAt(int32_t session, int64_t position) = 0;
    // Frees the BLOB work data a record buffer refers to (per kind; nothing here).
    virtual void ReleaseBlobData(uint8_t* record);
    // Moves the cursor (current, next, prior) in its index's order or in physical order,
    // skipping records its restrictions reject (TZDBScanRunner). Returns a TZDBGetRecordResult;
    // an empty table gives grrEOF at once. A cursor without a buffer raises "Nil pointer occured".
    virtual int32_t GetRecord(TZDBTableCursor& cursor, TZDBGetRecordMode mode);
    // Positions the cursor on the first record in its order that satisfies the expression and
    // its restrictions; false (the cursor unmoved) when there is none.
    virtual bool LocateRecord(TZDBTableCursor& cursor, IZDBScanExpression& expression);
    // Positions the cursor on the first record of its index whose key satisfies the bound
    // (a key search); false when there is none. No index: "No active index is set for Key
    // search. Set Table.IndexName to the index on search fields." (20258).
    virtual bool FindKey(TZDBTableCursor& cursor, const TZDBRangeBound& key);
    // A record buffer's BLOB values, kept by the kind of table between a BLOB stream and the
    // next write of the record. The base keeps none: it frees nothing, and reading or writing a
    // value raises "Not implemented yet".
    // Slot 23: a written stream, once closed, becomes the field's value (NULL when empty).
    virtual void TakeBlobStreamValue(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo,
                                     TZDBBlobFieldStream& stream);
    // Slots 24 and 29: the field's value held for the record is freed (unwritten ones are lost).
    virtual void FreeBlobValue(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo);
    // Slot 25: every BLOB value held for the record is freed.
    virtual void FreeRecordBlobs(TZDBTableCursor& cursor, uint8_t* record);
    // Slot 26: a stream on the field: empty for writing, or with wantValue the current value.
    virtual std::unique_ptr<TZDBBlobFieldStream>
    OpenBlobStream(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo, bool wantValue);
    // Slot 27: a copy of the field's value in stored form with its descriptor.
    virtual TZDBBlobValue GetBlobBlock(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo);
    // Slot 28: the value, in stored form with its descriptor, becomes the field's value.
    virtual void SetBlobBlock(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo,
                              TZDBBlobValue value);
    // Stores the cursor's record; the cursor then stands on it. False when the record manager
    // refuses it.
    virtual bool InsertRecord(TZDBTableCursor& cursor);
    // Deletes the cursor's record; the cursor then stands on the next record in its order,
    // else the prior one, else before the first.
    virtual bool DeleteRecord(TZDBTableCursor& cursor);
    // Replaces the cursor's record by its buffer: indexes lose the old entries, the record
    // manager rewrites the record, indexes take the new entries.
    virtual bool UpdateRecord(TZDBTableCursor& cursor);
    // 1-based; above the record count the cursor goes to the last record.
    virtual void SetRecNo(TZDBTableCursor& cursor, int64_t recNo);
    // -1 before the first or after the last record.
    virtual int64_t GetRecNo(TZDBTableCursor& cursor);
    virtual void SetPhysicalRecNo(TZDBTableCursor& cursor, int64_t recNo) = 0;
    virtual int64_t GetPhysicalRecNo(TZDBTableCursor& cursor) = 0;
    virtual int64_t PhysicalRecordCount(int32_t session) = 0;
    // Rebuilds the session's temporary indexes that fell behind the table.
    virtual void RebuildTemporaryIndexes(int32_t session);

    // The records the cursor sees: those its filter passes, else all of them.
    virtual int64_t GetRecordCount(TZDBTableCursor& cursor);
    // Constraints of the cursor's record before an insert (oldRecord null) or an update.
    bool CheckConstraints(TZDBTableCursor& cursor, const uint8_t* oldRecord, bool raise);
    // An index for the order, made as a temporary index of the cursor's session when none fits.
    int32_t FindOrCreateTemporaryIndex(TZDBTableCursor& cursor,
                                       const std::vector<std::string>& fieldNames,
                                       const std::vector<std::string>& directions,
                                       const std::vector<std::string>& cases);

    // One move in the cursor's order (its index, else physical), whatever its restrictions.
    void StepRecord(TZDBTableCursor& cursor, TZDBGetRecordRequest& request);

    int32_t ObjectID() const { return objectID_; }
    TZDBDatabaseData& Database() const { return database_; }
    TZDBPageManager& Pages() const { return pages_; }
    bool HasManagers() const { return fieldManager_ != nullptr; }
    TZDBBaseFieldManager& FieldManager() const { return *fieldManager_; }
    TZDBBaseIndexManager& IndexManager() const { return *indexManager_; }
    TZDBBaseConstraintManager& ConstraintManager() const { return *constraintManager_; }
    TZDBBaseRecordManager& RecordManager() const { return *recordManager_; }
    const std::vector<TZDBTableCursor*>& Cursors() const { return cursors_; }
    bool NoTemporaryFiles() const { return noTemporaryFiles_; }

protected:
    // Makes the field, index and constraint managers (the record manager is slot 0's) and
    // frees them all.
    void CreateManagers();
    void FreeManagers();
    void SetRecordManager(std::unique_ptr<TZDBBaseRecordManager> records);
    void SetObjectID(int32_t objectID) { objectID_ = objectID; }
    void SetTableName(std::string name) { tableName_ = std::move(name); }
    int32_t NextObjectID();

    // What a kind keeps beside its records. ReloadState re-reads the stored record count,
    // change counter and autoincrement values; WriteState stores them.
    virtual void ReloadState(int32_t session);
    virtual void WriteState(int32_t session);
    // Whether a change inside a transaction may leave the state to be written once, when the
    // session commits (the database data's deferred work), instead of after every change.
    virtual bool DefersStateWrites() const { return false; }
    // A kind's BLOB storage: the record's new values stored before it is written, its stored
    // values freed before it is deleted.
    virtual void StoreBlobs(TZDBTableCursor& cursor, uint8_t* record);
    virtual void DeleteBlobs(TZDBTableCursor& cursor, const uint8_t* record);

    // A change that failed outside a transaction: the session's page changes are dropped and
    // the table's state reloaded; a failure of this clean-up does not hide the original error.
    void UndoFailedChange(IZDBTableSession& session);
    // The frame of a record change: the database data's section, a cursor buffer to work from,
    // the state re-read in multi-user mode when asked, temporary indexes brought up to date; an
    // error undoes the session's changes before it passes on.
    bool RunChange(TZDBTableCursor& cursor, bool reloadState,
                   const std::function<bool(IZDBTableSession&, int32_t)>& change);
    // A stored change: the state written (inside a transaction, when the kind defers it, by the
    // session's commit) and, outside an implicit batch, the session committed.
    void FinishChange(TZDBTableCursor& cursor, IZDBTableSession& session, int32_t id);

    // GetRecord's move, for a caller that holds the database data's critical section already
    // (a scan step takes it once).
    int32_t MoveCursor(TZDBTableCursor& cursor, TZDBGetRecordMode mode);

    // The cursor's session: "Nil pointer occured" without one.
    IZDBTableSession& SessionOf(const TZDBTableCursor& cursor) const;

private:
    // One step in the cursor's order to a record its restrictions pass.
    void Fetch(TZDBTableCursor& cursor, TZDBGetRecordRequest& request);
    // Puts the cursor where a request ended.
    static void Place(TZDBTableCursor& cursor, const TZDBGetRecordRequest& request);
    bool OtherCursorsOpen(const TZDBTableCursor& cursor) const;
    // After changes are undone the change counter goes back, and a record bitmap built on them
    // would pass for current once the counter climbs to its stamp again.
    void InvalidateBitmaps();

    TZDBDatabaseData& database_;
    std::string tableName_;
    TZDBPageManager& pages_;
    int32_t objectID_ = -1;
    bool noTemporaryFiles_ = false;
    std::unique_ptr<TZDBBaseFieldManager> fieldManager_;
    std::unique_ptr<TZDBBaseIndexManager> indexManager_;
    std::unique_ptr<TZDBBaseConstraintManager> constraintManager_;
    std::unique_ptr<TZDBBaseRecordManager> recordManager_;
    std::vector<TZDBTableCursor*> cursors_;
    std::vector<uint8_t> scratch_;
};
