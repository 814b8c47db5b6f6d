/*
 * Creates, opens, closes and deletes a table's lock, metadata and state files, and reads or writes
 * the latter two whole. Create and Open build the lock file in a local pointer and store it in
 * locks_ only after the metadata and state files succeed, so a failure leaves locks_ as it was.
 * Locks() is the single gate to the lock file, so LockFileStart and Delete throw 10483 when it is
 * absent.
 */
#include "engine/tables/DiskTableFiles.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/TableListFile.h"
#include "engine/storage/TableLocksFile.h"

namespace {

constexpr int32_t SystemSession = TZDBPageManager::SystemSession;
// Metadata is compressed with ZLIB (algorithm 1) at mode 1.
constexpr uint8_t MetaDataAlgorithm = 1;
constexpr uint8_t MetaDataLevel = 1;

} // namespace

// Both transacted files are bound to their page types here but hold no file until Create or Open.
TZDBDiskTableFiles::TZDBDiskTableFiles(TZDBDiskPageManager& pages)
    : pages_(pages), metaData_(pages, ptTableMetaData), state_(pages, ptTableMostUpdated) {}

TZDBDiskTableFiles::~TZDBDiskTableFiles() = default;

void TZDBDiskTableFiles::Create(int32_t connections) {
    auto locks = std::make_unique<TZDBTableLocksFile>(pages_);
    locks->Create(connections);
    metaData_.Create(SystemSession);
    state_.Create(SystemSession);
    locks_ = std::move(locks);
}

void TZDBDiskTableFiles::Open(const TZDBTableListEntry& entry) {
    auto locks = std::make_unique<TZDBTableLocksFile>(pages_);
    locks->Open(entry.LockFileStart);
    metaData_.Open(entry.MetaDataStart);
    state_.Open(entry.MostUpdatedStart);
    locks_ = std::move(locks);
}

void TZDBDiskTableFiles::Close() {
    metaData_.Close();
    state_.Close();
    locks_.reset();
}

// Locks() runs first, so without an open lock file nothing is deleted; the lock file is released
// before the two transacted files go.
void TZDBDiskTableFiles::Delete() {
    Locks().Delete();
    locks_.reset();
    metaData_.Delete(SystemSession, -1);
    state_.Delete(SystemSession, -1);
}

int32_t TZDBDiskTableFiles::LockFileStart() const {
    return Locks().FileId();
}

TZDBTableLocksFile& TZDBDiskTableFiles::Locks() const {
    if (!locks_) throw EZDBException("Nil pointer occured", 10483);
    return *locks_;
}

std::vector<uint8_t> TZDBDiskTableFiles::ReadMetaData(int32_t session) {
    return metaData_.ReadAll(session, true);
}

void TZDBDiskTableFiles::WriteMetaData(int32_t session, const std::vector<uint8_t>& content) {
    metaData_.WriteFile(session, content.data(), MetaDataLevel, MetaDataAlgorithm,
                        static_cast<int32_t>(content.size()));
}

std::vector<uint8_t> TZDBDiskTableFiles::ReadState(int32_t session) {
    return state_.ReadAll(session, true);
}

void TZDBDiskTableFiles::WriteState(int32_t session, const std::vector<uint8_t>& content) {
    state_.WriteFile(session, content.data(), 0, 0, static_cast<int32_t>(content.size()));
}
