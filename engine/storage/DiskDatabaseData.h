#pragma once
// TZDBDiskDatabaseData: one database file as the engine sessions of this process share it. The
// first session to register opens the file, the last to leave closes it. It decides single-user
// or multi-user operation, hands out connection slots and session ids, keeps the table list,
// creates new database files, issues object ids, and commits and rolls back a session's changes,
// taking the table locks a multi-user commit needs.
//
// Owns, while open: the disk page manager (the file), the system directory, the active-sessions
// file, the table list file and the table lock manager.
//
// Modes: within one process a database is wholly single-user or wholly multi-user. A single-user
// opening holds every connection slot of the file, so nobody connects in multi-user mode
// meanwhile; one that finds slots taken by others opens read-only.
//
// Contract:
// - Every operation holds the critical section. Opening failures leave the object closed and
//   reusable. A failed commit-lock acquisition writes nothing and keeps the session's pages and
//   transaction locks, so the caller may retry or roll back.
// - A session that leaves gives up what it had not committed (pages, table and record locks),
//   so that the next session given its id starts clean; its slot is returned and the file is
//   closed after the last session also when giving the slot back fails.
// - The table list is reloaded before every lookup and change, so that tables created by other
//   processes are seen and never overwritten.
#include "engine/storage/DatabaseData.h"
#include "engine/storage/DatabasePassword.h"
#include "engine/storage/LockRetry.h"
#include "engine/storage/TableListFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TZDBActiveSessionsFile;
class TZDBDatabaseTableLockManager;
class TZDBDiskPageManager;
class TZDBSystemDirectory;

class TZDBDiskDatabaseData : public TZDBDatabaseData {
public:
    TZDBDiskDatabaseData(const std::string& fileName, bool readOnly, int32_t maxConnections,
                         const TZDBPassword& password, int32_t pageSize, int32_t extentSize,
                         TZDBTableDataFactory tableFactory = nullptr);
    ~TZDBDiskDatabaseData() override;

    void RegisterSession(TZDBSessionRegistration& registration) override;
    void UnregisterSession(TZDBSessionRegistration& registration) override;
    void GetTableNames(std::vector<std::string>& list) override;
    // A new database file with the object's settings: system directory (page 2), active-sessions
    // file, table list, all committed by the system session. The file is closed afterwards.
    void CreateDatabase() override;
    int32_t NextObjectID() override;
    // Multi-user: "Cannot commit changes. Locks of modified tables failed" (20233) when the
    // commit-write locks cannot be had.
    void Commit(int32_t session, bool flush) override;
    void Rollback(int32_t session) override;
    void FlushBuffers() override;
    bool TableExists(const std::string& name) override;

    bool IsOpen() const;
    bool IsEncrypted() const;
    // Cuts the free pages at the end of the file.
    void TruncateFreeTail();
    bool RepairMode() const;
    void SetRepairMode(bool repairMode);

    // The table list, saved after every change (the caller commits the system session).
    void AddTable(const std::string& name, int32_t objectID, int32_t metaDataStart,
                  int32_t mostUpdatedStart, int32_t lockFileStart);
    TZDBTableListEntry FindTable(const std::string& name);
    void DeleteTable(const std::string& name);
    void RenameTable(const std::string& oldName, const std::string& newName);
    void LockTables();
    void UnlockTables();

    // The settings; after opening they are the file's (MaxConnections, page size, extent size,
    // the stored cipher id).
    const TZDBPassword& Password() const { return password_; }
    int32_t MaxConnections() const { return maxConnections_; }
    int32_t PageSize() const { return pageSize_; }
    int32_t ExtentSize() const { return extentSize_; }
    bool Exclusive() const { return exclusive_; }
    // The format version stored in the open file's header.
    double FormatVersion() const;

    // "Error - database file is not opened." (10459) while closed.
    TZDBDiskPageManager& PageManager() const;
    TZDBDatabaseTableLockManager& LockManager() const;

    // The wait for the file's own locks (DatabaseLock at open, the sessions file lock), applied
    // when the file is opened; tests shorten it.
    TZDBLockRetry& Retry() { return retry_; }

private:
    void Open(TZDBSessionRegistration& registration);
    void Close();
    TZDBTableListFile& TableList(int32_t nativeError);

    TZDBPassword password_;
    bool readOnlyRequested_;
    int32_t maxConnections_;
    int32_t pageSize_;
    int32_t extentSize_;
    bool exclusive_ = false;
    bool repairNeeded_ = false;
    // This process holds every slot of the file (single-user).
    bool holdsAllSlots_ = false;
    TZDBLockRetry retry_;

    std::unique_ptr<TZDBDiskPageManager> pageManager_;
    std::unique_ptr<TZDBSystemDirectory> systemDirectory_;
    std::unique_ptr<TZDBActiveSessionsFile> activeSessions_;
    std::unique_ptr<TZDBTableListFile> tableList_;
    std::unique_ptr<TZDBDatabaseTableLockManager> lockManager_;
};
