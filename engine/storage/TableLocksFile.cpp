/*
 * Maps each slot and lock kind of one table to one byte of its lock file, and turns lock
 * operations into byte locks on that file. SetLock and ClearLock lock or unlock the byte, and
 * IsLockedByOthers probes the kind's row on both sides of the caller's slot. CanLock combines
 * those probes with the kind table. A record lock also writes the record identifier into the
 * slot's bytes after the kind rows, so that IsRecordLockedByOthers can compare identifiers. Every
 * operation needs Create or Open first, and a slot below the connection count.
 */
#include "engine/storage/TableLocksFile.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/PageType.h"
#include "engine/storage/TableLockKind.h"

#include <limits>

namespace {

// Six kind bytes (kinds 0 to 5) plus six record-identifier bytes per slot: with 10 connections the
// file holds 120 bytes.
constexpr int32_t BytesPerSlot = 12;

} // namespace

TZDBTableLocksFile::TZDBTableLocksFile(TZDBDiskPageManager& pageManager)
    : pageManager_(pageManager) {}

TZDBInternalDBDirectAccessFile& TZDBTableLocksFile::File(int32_t nativeError) const {
    if (!file_ || !file_->IsOpen()) throw EZDBException("Nil pointer occured", nativeError);
    return *file_;
}

void TZDBTableLocksFile::CheckSlot(int32_t slot) const {
    if (slot < 0 || slot >= connections_)
        throw EZDBException("Cannot set table lock. Try to repair database or to increase number "
                            "of allowed connections",
                            20200);
}

int32_t TZDBTableLocksFile::Create(int32_t connections) {
    // This bound keeps connections x 12 within int32_t before the multiplication below.
    if (connections < 0 || connections > std::numeric_limits<int32_t>::max() / BytesPerSlot)
        throw EZDBException(30458, "Invalid internal file size = %d", {connections});
    file_ = std::make_unique<TZDBInternalDBDirectAccessFile>(pageManager_, ptTableLocks);
    file_->Create(connections * BytesPerSlot);
    connections_ = connections;
    return file_->StartPage();
}

void TZDBTableLocksFile::Open(int32_t startPage) {
    auto file = std::make_unique<TZDBInternalDBDirectAccessFile>(pageManager_, ptTableLocks);
    file->Open(startPage);
    file_ = std::move(file);
    // The slot count comes back from the stored size: 120 bytes give 10 slots.
    connections_ = file_->StoredSize() / BytesPerSlot;
}

void TZDBTableLocksFile::Delete() {
    File(10489).Delete(-1);
    file_.reset();
    connections_ = 0;
}

int32_t TZDBTableLocksFile::FileId() const {
    return File(10483).StartPage();
}

bool TZDBTableLocksFile::SetLock(int32_t slot, uint8_t kind) {
    TZDBInternalDBDirectAccessFile& file = File(10490);
    CheckSlot(slot);
    // Kind 6 and any larger value have no byte, so nothing is locked and the caller gets false.
    if (kind >= tlkExclusiveLock) return false;
    // Kinds are laid out row by row: with 10 slots, slot 3's read lock (kind 1) is byte 13.
    return file.LockByte(kind * connections_ + slot);
}

bool TZDBTableLocksFile::ClearLock(int32_t slot, uint8_t kind) {
    TZDBInternalDBDirectAccessFile& file = File(10491);
    CheckSlot(slot);
    if (kind >= tlkExclusiveLock) return false;
    return file.UnlockByte(kind * connections_ + slot);
}

bool TZDBTableLocksFile::IsLockedByOthers(int32_t slot, uint8_t kind) {
    TZDBInternalDBDirectAccessFile& file = File(10492);
    CheckSlot(slot);
    if (kind >= tlkExclusiveLock) return false;
    const int32_t first = kind * connections_;
    // Two ranges leave out the caller's own byte: with 10 slots and slot 3, row positions 0 to 2
    // and 4 to 9.
    return file.IsRegionLocked(first, slot) ||
           file.IsRegionLocked(first + slot + 1, connections_ - slot - 1);
}

bool TZDBTableLocksFile::CanLock(int32_t slot, uint8_t kind, bool relaxed) {
    for (uint8_t held = 0; held < ZDBTableLockKindCount; ++held) {
        if (ZDBTableLocksCompatible(held, kind)) continue;
        // Relaxed mode skips only the edit-lock row for a transaction edit request. The exclusive
        // kind has no byte, so IsLockedByOthers never reports it as held and this loop never
        // refuses because of it.
        if (relaxed && kind == tlkTransactionEditLock && held == tlkEditLock) continue;
        if (IsLockedByOthers(slot, held)) return false;
    }
    return true;
}

bool TZDBTableLocksFile::LockRecordInFile(int32_t slot, const TZDBRecordID& record) {
    TZDBInternalDBDirectAccessFile& file = File(10493);
    CheckSlot(slot);
    // The record byte is taken before the identifier is written, so a refused lock leaves this
    // slot's stored identifier as it was.
    if (!file.LockByte(tlkRecordLock * connections_ + slot)) return false;
    uint8_t bytes[TZDBRecordID::Size];
    record.Store(bytes);
    file.DirectWriteBuffer(bytes, TZDBRecordID::Size,
                           tlkExclusiveLock * connections_ + TZDBRecordID::Size * slot);
    return true;
}

bool TZDBTableLocksFile::UnlockRecordInFile(int32_t slot) {
    TZDBInternalDBDirectAccessFile& file = File(10494);
    CheckSlot(slot);
    // Only the byte is released. The identifier stays in the file, but readers look at a slot's
    // identifier only while that slot's record byte is locked.
    return file.UnlockByte(tlkRecordLock * connections_ + slot);
}

bool TZDBTableLocksFile::IsRecordLockedByOthers(int32_t slot, const TZDBRecordID& record) {
    TZDBInternalDBDirectAccessFile& file = File(10494);
    // Two region probes answer the common case; the slots are looked at one by one only when
    // some other slot holds a record lock.
    if (!IsLockedByOthers(slot, tlkRecordLock)) return false;
    const int32_t first = tlkRecordLock * connections_;
    for (int32_t other = 0; other < connections_; ++other) {
        if (other == slot || !file.IsByteLocked(first + other)) continue;
        uint8_t bytes[TZDBRecordID::Size];
        const int32_t read =
            file.DirectReadBuffer(bytes, TZDBRecordID::Size,
                                  tlkExclusiveLock * connections_ + TZDBRecordID::Size * other);
        // A short read counts as no match, and the search goes on with the next slot.
        if (read == TZDBRecordID::Size && TZDBRecordID::Load(bytes) == record) return true;
    }
    return false;
}

bool TZDBTableLocksFile::LockFile() {
    return File(10483).LockFile();
}

bool TZDBTableLocksFile::UnlockFile() {
    return File(10483).UnlockFile();
}
