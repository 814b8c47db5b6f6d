#pragma once
// IZDBEngineSession: the engine-side half of one open connection as the connection sees it, and
// TZDBConnectionSettings, what the connection gives it before connecting and reads back after.
//
// A connection creates one engine session per open through the process's engine layer
// (IZDBEngineLayer), connects it, and disconnects and frees it on close. The session may be
// shared with another connection of the same name (HandleShared); only its creator frees it.
#include "engine/cursor/Cursor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TZDBConnectionSettings {
    std::string DatabaseName;
    std::string DatabaseFileName;
    std::string Password;
    int32_t EncryptionAlgorithm = 0;
    int32_t PageSize = 4096;
    int32_t PagesPerExtent = 8;
    int32_t MaxConnections = 500;
    bool ReadOnly = false;
    bool Exclusive = false;
    bool MultiUser = false;
};

class IZDBEngineSession {
public:
    virtual ~IZDBEngineSession() = default;

    // Connects (opening the file on the process's first session) or disconnects. Errors are
    // EZDBExceptions; a wrong password has native code 30445.
    virtual void SetConnected(bool connected) = 0;
    virtual bool IsConnected() const = 0;
    // After connecting: what the file and the engine granted (read-only flag, encryption
    // algorithm, page size, pages per extent, maximum connections).
    virtual TZDBConnectionSettings Settings() const = 0;
    // After connecting: the file was not closed correctly last time or is stored in an older
    // format, and the format version its header gives.
    virtual bool RepairNeeded() const = 0;
    virtual double FormatVersion() const = 0;

    virtual void CreateDatabase() = 0;
    virtual void GetTableNames(std::vector<std::string>& list) = 0;
    virtual bool TableExists(const std::string& name) = 0;

    // A new, unopened cursor of this session for a dataset's table; null from an engine that
    // has no tables.
    virtual std::unique_ptr<TZDBCursor> CreateCursor() { return nullptr; }

    virtual void StartTransaction() = 0;
    virtual void Commit(bool flush) = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
};
