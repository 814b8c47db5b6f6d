#pragma once
// TZDBLocalSession: the engine session of one open connection. It binds the connection to the
// process-wide database data of its file (shared with every other session of the process on the
// same file, through the database-data list), and forwards database-level requests to it:
// creating the file, listing tables, transactions, flushing.
//
// The connection copies its settings in, connects, and after connecting reads back what the
// file and the engine granted (read-only flag, password record with the stored cipher id, page
// size, pages per extent, maximum connections).
//
// Connect, disconnect, find-or-create and CreateDatabase run under the list's lock. A database
// data object left without sessions is taken out of the list and freed at once (built-in
// databases excepted), also when connecting to it failed.
#include "engine/session/BaseSession.h"
#include "engine/storage/DatabasePassword.h"
#include "engine/storage/SessionRegistration.h"

#include <cstdint>
#include <string>
#include <vector>

class TZDBDatabaseData;
class TZDBDatabaseDataList;
class TZDBDiskDatabaseData;

struct TZDBLocalSessionSettings {
    std::string DatabaseName;
    std::string DatabaseFileName;
    bool ReadOnly = false;
    bool Exclusive = false;
    int32_t MaxConnections = 500;
    bool MultiUser = false;
    TZDBPassword Password;
    int32_t PageSize = 4096;
    int32_t PagesPerExtent = 8;
};

class TZDBLocalSession : public TZDBBaseSession {
public:
    explicit TZDBLocalSession(TZDBDatabaseDataList& databases);
    // Disconnects first.
    ~TZDBLocalSession() override;

    bool IsConnected() const override { return data_ != nullptr; }
    // A second connection to an encrypted file already open in the process with another
    // password fails with "Database password is invalid." (20298).
    void SetConnected(bool connected) override;
    bool GetRepairMode() const override;
    void SetRepairMode(bool repairMode) override;
    // "Cannot create database. Database is already open" (20092) when some session of the
    // process has it open.
    void CreateDatabase() override;
    void GetTableNames(std::vector<std::string>& list) override;
    bool TableExists(const std::string& name) override;
    void StartTransaction() override;
    // Both "Database is not in transaction. Cannot perform operation" (20229) outside one.
    void Commit(bool flush) override;
    void Rollback() override;
    void FlushBuffers() override;
    // The mode the database data is in: multi-user once connected to a shared file.
    bool MultiUser() const override;

    TZDBLocalSessionSettings& Settings() { return settings_; }
    const TZDBLocalSessionSettings& Settings() const { return settings_; }
    // Present exactly while connected; not owned.
    TZDBDatabaseData* DatabaseData() const { return data_; }
    int32_t ConnectionSlot() const { return registration_.ConnectionSlot; }
    // After connecting: the file was not closed correctly or is of an older format, and the
    // format version its header gives.
    bool RepairNeeded() const { return registration_.RepairNeeded; }
    double FormatVersion() const;

private:
    void Connect();
    void Disconnect();
    TZDBDatabaseData& FindOrCreate();
    void FreeIfIdle(TZDBDatabaseData& data);
    TZDBDiskDatabaseData* DiskData() const;
    TZDBDatabaseData& Connected();

    TZDBDatabaseDataList& databases_;
    TZDBLocalSessionSettings settings_;
    TZDBSessionRegistration registration_;
    TZDBDatabaseData* data_ = nullptr;
};
