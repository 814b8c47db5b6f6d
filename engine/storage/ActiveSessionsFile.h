#pragma once
// TZDBActiveSessionsFile: the connection slots of a database, a direct-access internal file
// (page type 5) of MaxConnections bytes. The bytes' values mean nothing; their byte locks are
// the slots: a multi-user connection holds one slot byte for its whole life, a single-user
// opening holds all of them, so that nobody connects in multi-user mode meanwhile.
//
// The file lock (byte 0 of the first page) serialises slot searches of different processes.
// Every lock taken here is released on every path; an unlock that fails raises only after the
// work inside the file lock is done.
#include "engine/storage/InternalDBDirectAccessFile.h"
#include "engine/storage/LockRetry.h"

#include <cstdint>

class TZDBDiskPageManager;

class TZDBActiveSessionsFile {
public:
    explicit TZDBActiveSessionsFile(TZDBDiskPageManager& pageManager);

    // A new file with `maxConnections` slots under the system session; returns its start page.
    // The file is left closed.
    int32_t Create(int32_t maxConnections);
    // MaxConnections = the stored size, but not more than the usable size.
    void Open(int32_t startPage);
    void Close();

    // Multi-user: the first free slot, held until Disconnect; "Cannot connect session. Maximum
    // connections quantity exceeded or database is open in single-user mode" (20094) when none
    // is free. Single-user: slot 0, nothing locked.
    int32_t Connect();
    // Multi-user: gives the slot back ("Cannot disconnect session", 20095).
    void Disconnect(int32_t slot);
    // Takes every slot when nobody holds any; false otherwise.
    bool LockAllSlots();
    void UnlockAllSlots();
    // True when the slot is held, by any process (this one included); a probe that leaves
    // nothing locked.
    bool IsSlotLocked(int32_t slot);

    int32_t MaxConnections() const { return maxConnections_; }
    int32_t StartPage() const { return file_.StartPage(); }
    TZDBLockRetry& Retry() { return retry_; }

private:
    class TFileLock;

    TZDBDiskPageManager& pageManager_;
    TZDBInternalDBDirectAccessFile file_;
    int32_t maxConnections_ = 0;
    TZDBLockRetry retry_;
};
