#pragma once
// TZDBDiskTableData: a table of a disk database. Its records live in record pages
// (TZDBDiskRecordManager), its definitions and stored state in the table's internal files
// (TZDBDiskTableFiles), and every operation that other processes may see is wrapped in the
// table locks of a shared database.
//
// Contract:
// - Every operation holds the database data's critical section.
// - Creating, opening, deleting and renaming hold the database's tables lock, released on every
//   path (an operation the table runs on itself while deleting or renaming does not take it
//   twice).
// - Shared (multi-user) databases: a cursor holds an open lock (or an exclusive one) on the
//   table from its open to its close; every read operation holds a read lock and first reloads
//   the stored state. Single-user databases take no table lock at all.
// - Single-user: changes inside a transaction leave the state to the session's commit (or to the
//   table's last close); while such a write waits, the state in memory is the newest and is not
//   read back from the file.
// - The managers exist while at least one cursor has the table open; the object itself stays
//   in the database data's list until the database closes.
// - A failed delete keeps the table's entry in the table list: its pages may still be in use.
#include "engine/storage/TableLockKind.h"
#include "engine/tables/BlobLink.h"
#include "engine/tables/BlobReference.h"
#include "engine/tables/DiskTableFiles.h"
#include "engine/tables/TableData.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TZDBDiskBlobManager;
class TZDBDiskDatabaseData;
class TZDBDiskRecordManager;

class TZDBDiskTableData : public TZDBTableData {
public:
    TZDBDiskTableData(TZDBDiskDatabaseData& database, std::string tableName);
    ~TZDBDiskTableData() override;

    void CreateRecordManager() override;
    // Under the system session: "Error creating table - no fields were specified" (20128);
    // "Cannot create table. Table '%s' already exists" (30395). A failure rolls back
    // everything the creation wrote.
    void CreateTable(TZDBTableCursor& cursor, const TZDBFieldDefs& fields,
                     const TZDBIndexDefs& indexes, const TZDBConstraintDefs& constraints) override;
    void DeleteTable(TZDBTableCursor& cursor) override;
    void EmptyTable(TZDBTableCursor& cursor) override;
    void RenameTable(TZDBTableCursor& cursor, const std::string& newName) override;
    // "Cannot access table '%s' in exclusive mode. Probably the table is open by another
    // cursors" (20242); another process in the way: "Cannot access table '%s' in exclusive
    // mode. Probably the table is open by another user" (20208) or "Cannot open table '%s'.
    // Table is locked" (20209).
    void OpenForCursor(TZDBTableCursor& cursor) override;
    void CloseForCursor(TZDBTableCursor& cursor) override;
    void RenameField(TZDBTableCursor& cursor, const std::string& oldName,
                     const std::string& newName) override;
    int32_t AddIndex(TZDBTableCursor& cursor, const TZDBIndexDef& index,
                     bool skipConstraints) override;
    void DropIndex(TZDBTableCursor& cursor, int32_t indexID, bool skipConstraints) override;
    int64_t HighestPosition(int32_t session) override;
    int64_t PositionOf(int32_t session, const TZDBRecordID& id) override;
    TZDBRecordID RecordIDAt(int32_t session, int64_t position) override;
    int32_t GetRecord(TZDBTableCursor& cursor, TZDBGetRecordMode mode) override;
    bool FindKey(TZDBTableCursor& cursor, const TZDBRangeBound& key) override;
    void SetRecNo(TZDBTableCursor& cursor, int64_t recNo) override;
    int64_t GetRecNo(TZDBTableCursor& cursor) override;
    void SetPhysicalRecNo(TZDBTableCursor& cursor, int64_t recNo) override;
    int64_t GetPhysicalRecNo(TZDBTableCursor& cursor) override;
    int64_t PhysicalRecordCount(int32_t session) override;
    int64_t GetRecordCount(TZDBTableCursor& cursor) override;
    // BLOB values, kept by the BLOB manager between a stream and the record's next write.
    void ReleaseBlobData(uint8_t* record) override;
    void TakeBlobStreamValue(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo,
                             TZDBBlobFieldStream& stream) override;
    void FreeBlobValue(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo) override;
    void FreeRecordBlobs(TZDBTableCursor& cursor, uint8_t* record) override;
    std::unique_ptr<TZDBBlobFieldStream> OpenBlobStream(TZDBTableCursor& cursor, uint8_t* record,
                                                        int32_t fieldNo, bool wantValue) override;
    TZDBBlobValue GetBlobBlock(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo) override;
    // The descriptor of the field's stored value (the record's page reference), read without
    // the value itself.
    TZDBBlobDescriptor GetBlobDescriptor(TZDBTableCursor& cursor, const uint8_t* record,
                                         int32_t fieldNo);
    // The stored value a page reference names.
    TZDBBlobValue LoadStoredBlob(TZDBTableCursor& cursor, TZDBBlobReference reference,
                                 int32_t nativeCode);
    void SetBlobBlock(TZDBTableCursor& cursor, uint8_t* record, int32_t fieldNo,
                      TZDBBlobValue value) override;

    // The cursor's table and record lock requests, passed to the lock layer for its session
    // (shared databases; single-user ones grant them at once).
    bool LockTable(TZDBTableCursor& cursor, uint8_t kind, uint32_t waitMs, uint32_t tries);
    bool UnlockTable(TZDBTableCursor& cursor, uint8_t kind);
    bool LockRecord(TZDBTableCursor& cursor, const TZDBRecordID& id, uint32_t waitMs,
                    uint32_t tries);
    bool UnlockRecord(TZDBTableCursor& cursor, const TZDBRecordID& id);

    // Re-reads the stored state (autoincrement values, change counter, record count), as a
    // cursor does before it assigns autoincrement values to a record it inserts.
    void RefreshState(int32_t session);
    // Lists the table's record pages anew from the file, takes the record count from them and
    // stores metadata and state: "Cannot repair table pages index for larg records table. Table
    // name: \"%s\"" (10512) when a record does not fit below the page size.
    void RepairRecordPageIndex(int32_t session);

    TZDBDiskRecordManager& DiskRecords() const;
    // "Nil pointer occured" (10003) while the table is not open.
    TZDBDiskBlobManager& Blobs() const;
    TZDBDiskTableFiles& Files() { return files_; }
    bool ExclusiveOpen() const { return exclusive_; }
    // How long opening waits for the table's open or exclusive lock; tests shorten it.
    TZDBTableLockWait OpenLockWait{100, 50};

protected:
    void ReloadState(int32_t session) override;
    void WriteState(int32_t session) override;
    // Single-user only: in a shared file other processes read the state before every change.
    bool DefersStateWrites() const override;
    void StoreBlobs(TZDBTableCursor& cursor, uint8_t* record) override;
    void DeleteBlobs(TZDBTableCursor& cursor, const uint8_t* record) override;

private:
    class TReadScope;
    class TSelfOperation;

    TZDBPageManager& SystemPages() const;
    // The record and BLOB managers over the field manager's fields.
    void CreateStorageManagers();
    // Every BLOB value of the table deleted; with `drop` the BLOB page index goes too.
    void DeleteAllBlobs(int32_t session, bool drop);
    // Reads the definitions and state of the table named in the table list; the managers
    // exist afterwards. Unload frees them and closes the files.
    void Load(int32_t session);
    void Unload();
    void ReadMetaData(int32_t session);
    void WriteMetaData(int32_t session);
    // The first cursor's open: the table is loaded; a failure leaves it unloaded.
    void AddCursor(TZDBTableCursor& cursor, bool exclusive);
    // The slot of a session that has the table open through some cursor, else -1.
    int32_t SlotOf(int32_t session) const;
    bool TakeTableLock(int32_t slot, uint8_t kind, TZDBTableLockWait wait);
    void ReleaseTableLock(int32_t slot, uint8_t kind);
    // The table lock a cursor holds since its open: released once.
    void ReleaseCursorLock(const TZDBTableCursor& cursor);
    // Opens the table exclusively for the caller for one operation; a cursor that has it open
    // already takes an exclusive lock instead. Returns whether the cursor had it open.
    bool BeginExclusive(TZDBTableCursor& cursor);
    void EndExclusive(TZDBTableCursor& cursor, bool wasOpen);
    bool IsOpenFor(const TZDBTableCursor& cursor) const;

    TZDBDiskDatabaseData& disk_;
    TZDBDiskTableFiles files_;
    // Exists with the managers.
    std::unique_ptr<TZDBDiskBlobManager> blobs_;
    bool exclusive_ = false;
    // The change counter the state file gave last.
    int32_t storedChangeCounter_ = 0;
    // Set while the table deletes or renames itself, which already holds the tables lock.
    bool selfOperation_ = false;
    // The lock kind (open or exclusive) each open cursor holds.
    std::vector<std::pair<const TZDBTableCursor*, uint8_t>> cursorLocks_;
};

// The factory through which a disk database data makes its table data objects.
TZDBTableDataFactory ZDBDiskTableDataFactory();
