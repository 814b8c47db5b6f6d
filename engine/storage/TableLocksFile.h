#pragma once
// TZDBTableLocksFile: one table's lock file, a direct-access internal file (page type 7) whose
// bytes are locked, never read for their values, except the record identifiers. With N the
// number of connection slots the file holds 12 x N bytes:
//
//   k x N + s        (k = 0..5)  locked while slot s holds lock kind k on the table
//   6 x N + 6 x s    6 bytes     the record identifier slot s has locked (kind 5)
//
// The exclusive kind (6) has no byte: its holder keeps the file lock (byte 0 of the first page),
// which stops every other slot from changing any lock of the table. A lock byte is only set or
// cleared while the file lock is held, which makes test-and-set atomic across processes.
#include "engine/storage/InternalDBDirectAccessFile.h"
#include "engine/storage/RecordID.h"

#include <cstdint>
#include <memory>

class TZDBDiskPageManager;

class TZDBTableLocksFile {
public:
    explicit TZDBTableLocksFile(TZDBDiskPageManager& pageManager);

    // A new file for `connections` slots under the system session; returns its start page, the
    // table's lock-file id.
    int32_t Create(int32_t connections);
    void Open(int32_t startPage);
    // Removes the file's pages at the system session's commit.
    void Delete();

    // The start page: "Nil pointer occured" (10483) without a file.
    int32_t FileId() const;
    int32_t Connections() const { return connections_; }

    // "Cannot set table lock. Try to repair database or to increase number of allowed
    // connections" (20200) for a slot the file has no byte for. Kind 6 has no byte: false.
    bool SetLock(int32_t slot, uint8_t kind);
    bool ClearLock(int32_t slot, uint8_t kind);
    // Whether a slot other than `slot` holds the kind.
    bool IsLockedByOthers(int32_t slot, uint8_t kind);
    // Whether the slot may take the kind given what the other slots hold; with `relaxed` a
    // transaction edit lock ignores other slots' edit locks.
    bool CanLock(int32_t slot, uint8_t kind, bool relaxed);

    bool LockRecordInFile(int32_t slot, const TZDBRecordID& record);
    bool UnlockRecordInFile(int32_t slot);
    // Whether another slot has locked this record.
    bool IsRecordLockedByOthers(int32_t slot, const TZDBRecordID& record);

    bool LockFile();
    bool UnlockFile();

private:
    TZDBInternalDBDirectAccessFile& File(int32_t nativeError) const;
    void CheckSlot(int32_t slot) const;

    TZDBDiskPageManager& pageManager_;
    std::unique_ptr<TZDBInternalDBDirectAccessFile> file_;
    int32_t connections_ = 0;
};
