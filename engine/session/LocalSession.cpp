/*
 * Binds a session to the shared database data of its file through the process-wide list. Connect
 * finds or creates the data, registers with it, checks the password and copies the granted
 * settings back. Disconnect clears the session's state and unregisters. Paths that finish with a
 * data object, returning or throwing, call FreeIfIdle, so data left without sessions leaves the
 * list. A transaction is only a flag until Commit or Rollback hands it to the connected data with
 * the session id.
 */
#include "engine/session/LocalSession.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBQuietly.h"
#include "engine/storage/DatabaseDataList.h"
#include "engine/storage/DatabaseHeader.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/tables/DiskTableData.h"

#include <mutex>

namespace {

[[noreturn]] void NotInTransaction() {
    throw EZDBException("Database is not in transaction. Cannot perform operation", 20229);
}

} // namespace

TZDBLocalSession::TZDBLocalSession(TZDBDatabaseDataList& databases) : databases_(databases) {}

TZDBLocalSession::~TZDBLocalSession() {
    ZDBQuietly([&] { SetConnected(false); });
}

TZDBDiskDatabaseData* TZDBLocalSession::DiskData() const {
    // Null when not connected or when the data is not disk data; the repair and version calls then
    // fall back.
    return dynamic_cast<TZDBDiskDatabaseData*>(data_);
}

TZDBDatabaseData& TZDBLocalSession::Connected() {
    if (!data_) throw EZDBException("Database is not connected", 20304);
    return *data_;
}

void TZDBLocalSession::SetConnected(bool connected) {
    // Asking for the state the session is already in does nothing.
    if (connected == IsConnected()) return;
    if (connected)
        Connect();
    else
        Disconnect();
}

TZDBDatabaseData& TZDBLocalSession::FindOrCreate() {
    // Connect, GetTableNames and TableExists call this already holding the list's lock; it is
    // taken again here on the same thread.
    std::lock_guard guard(databases_.Lock());
    if (TZDBDatabaseData* data =
            databases_.Find(settings_.DatabaseName, settings_.DatabaseFileName))
        return *data;
    // The list's disk table factory is used when it has one, the default one otherwise.
    return databases_.Add(std::make_unique<TZDBDiskDatabaseData>(
        settings_.DatabaseFileName, settings_.ReadOnly, settings_.MaxConnections,
        settings_.Password, settings_.PageSize, settings_.PagesPerExtent,
        databases_.DiskTableFactory() ? databases_.DiskTableFactory() : ZDBDiskTableDataFactory()));
}

void TZDBLocalSession::FreeIfIdle(TZDBDatabaseData& data) {
    if (data.FreeWhenIdle()) databases_.Remove(data);
}

void TZDBLocalSession::Connect() {
    std::lock_guard guard(databases_.Lock());
    TZDBDatabaseData& data = FindOrCreate();
    // Reset first, so nothing from an earlier connection stays in the registration.
    registration_ = {};
    registration_.MultiUser = settings_.MultiUser;
    registration_.Exclusive = settings_.Exclusive;
    try {
        data.RegisterSession(registration_);
        const auto* disk = dynamic_cast<const TZDBDiskDatabaseData*>(&data);
        // The check comes after registering, so a refused password must unregister again. A stored
        // password that is empty is not checked.
        if (disk && disk->IsEncrypted() && !disk->Password().IsEmpty() &&
            disk->Password().Text() != settings_.Password.Text()) {
            try {
                data.UnregisterSession(registration_);
            } catch (...) {
                // The refusal is what the caller needs to hear.
            }
            throw EZDBException("Database password is invalid.", 20298);
        }
        // From here the settings hold what the file and engine granted, not what was asked for.
        settings_.ReadOnly = data.ReadOnly();
        if (disk) {
            settings_.Password = disk->Password();
            settings_.PageSize = disk->PageSize();
            settings_.PagesPerExtent = disk->ExtentSize();
            settings_.MaxConnections = disk->MaxConnections();
        }
    } catch (...) {
        // Any failure, the password refusal included, frees data that no session holds and
        // rethrows.
        FreeIfIdle(data);
        throw;
    }
    // data_ and the session id are set only after success, so a failed connect leaves IsConnected
    // false.
    data_ = &data;
    sessionId_ = registration_.SessionID;
}

void TZDBLocalSession::Disconnect() {
    std::lock_guard guard(databases_.Lock());
    // Only reached through SetConnected while connected. State is cleared before unregistering, so
    // even if that throws the session counts as disconnected.
    TZDBDatabaseData& data = *data_;
    data_ = nullptr;
    sessionId_ = -1;
    inTransaction_ = false;
    try {
        data.UnregisterSession(registration_);
    } catch (...) {
        FreeIfIdle(data);
        throw;
    }
    FreeIfIdle(data);
}

bool TZDBLocalSession::GetRepairMode() const {
    const TZDBDiskDatabaseData* disk = DiskData();
    return disk && disk->RepairMode();
}

void TZDBLocalSession::SetRepairMode(bool repairMode) {
    if (TZDBDiskDatabaseData* disk = DiskData()) disk->SetRepairMode(repairMode);
}

double TZDBLocalSession::FormatVersion() const {
    const TZDBDiskDatabaseData* disk = DiskData();
    // Without disk data the engine's current version is reported.
    return disk ? disk->FormatVersion() : ZDBCurrentVersion;
}

void TZDBLocalSession::CreateDatabase() {
    std::lock_guard guard(databases_.Lock());
    // Refused when any session of the process has the file open.
    if (databases_.Find(settings_.DatabaseName, settings_.DatabaseFileName))
        throw EZDBException("Cannot create database. Database is already open", 20092);
    // A local data object, never added to the list, creates the file and is destroyed on return.
    TZDBDiskDatabaseData data(settings_.DatabaseFileName, settings_.ReadOnly,
                              settings_.MaxConnections, settings_.Password, settings_.PageSize,
                              settings_.PagesPerExtent);
    data.CreateDatabase();
}

void TZDBLocalSession::GetTableNames(std::vector<std::string>& list) {
    std::lock_guard guard(databases_.Lock());
    // Without a connection the data is found or created just for this call and freed afterwards if
    // no session holds it.
    TZDBDatabaseData& data = data_ ? *data_ : FindOrCreate();
    try {
        data.GetTableNames(list);
    } catch (...) {
        FreeIfIdle(data);
        throw;
    }
    FreeIfIdle(data);
}

bool TZDBLocalSession::TableExists(const std::string& name) {
    std::lock_guard guard(databases_.Lock());
    TZDBDatabaseData& data = data_ ? *data_ : FindOrCreate();
    bool exists = false;
    try {
        exists = data.TableExists(name);
    } catch (...) {
        FreeIfIdle(data);
        throw;
    }
    FreeIfIdle(data);
    return exists;
}

void TZDBLocalSession::StartTransaction() {
    // Needs no connection; the data only hears of the transaction at Commit or Rollback.
    inTransaction_ = true;
}

void TZDBLocalSession::Commit(bool flush) {
    if (!inTransaction_) NotInTransaction();
    // Connected throws 20304 when not connected. The flag is cleared only after the data commits,
    // so a failed commit leaves the session in its transaction.
    Connected().Commit(sessionId_, flush);
    inTransaction_ = false;
}

void TZDBLocalSession::Rollback() {
    if (!inTransaction_) NotInTransaction();
    Connected().Rollback(sessionId_);
    inTransaction_ = false;
}

bool TZDBLocalSession::MultiUser() const {
    // False while not connected.
    return data_ && data_->MultiUser();
}

void TZDBLocalSession::FlushBuffers() {
    Connected().FlushBuffers();
}
