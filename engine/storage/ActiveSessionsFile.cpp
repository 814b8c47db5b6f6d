#include "engine/storage/ActiveSessionsFile.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBQuietly.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/PageType.h"

#include <algorithm>

// Holds the sessions file's file lock for a scope, if it could be had. Release() gives it back
// and reports a failed unlock with the caller's code; the destructor releases silently on
// error paths.
class TZDBActiveSessionsFile::TFileLock {
public:
    TFileLock(TZDBInternalDBDirectAccessFile& file, const TZDBLockRetry& retry) : file_(file) {
        held_ = retry.Run([&] { return file_.LockFile(); });
    }
    ~TFileLock() {
        if (held_) ZDBQuietly([&] { file_.UnlockFile(); });
    }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    bool Held() const { return held_; }
    void Release(int32_t nativeError) {
        if (!held_) return;
        held_ = false;
        if (!file_.UnlockFile()) throw EZDBException("Cannot unlock sessions file", nativeError);
    }

private:
    TZDBInternalDBDirectAccessFile& file_;
    bool held_ = false;
};

TZDBActiveSessionsFile::TZDBActiveSessionsFile(TZDBDiskPageManager& pageManager)
    : pageManager_(pageManager), file_(pageManager, ptActiveSessionList) {}

int32_t TZDBActiveSessionsFile::Create(int32_t maxConnections) {
    file_.Create(maxConnections);
    const int32_t startPage = file_.StartPage();
    file_.Close();
    return startPage;
}

void TZDBActiveSessionsFile::Open(int32_t startPage) {
    file_.Open(startPage);
    maxConnections_ = std::min(file_.StoredSize(), file_.UsableSize());
}

void TZDBActiveSessionsFile::Close() {
    file_.Close();
    maxConnections_ = 0;
}

int32_t TZDBActiveSessionsFile::Connect() {
    if (!pageManager_.MultiUser()) return 0;
    // The search goes on without the file lock when it cannot be had: a slot byte is taken by
    // one handle only, so the worst outcome is a later slot than necessary.
    TFileLock lock(file_, retry_);
    int32_t slot = 0;
    while (slot < maxConnections_ && !file_.LockByte(slot))
        ++slot;
    try {
        lock.Release(20093);
    } catch (...) {
        // The connection fails: the slot it took goes back.
        if (slot < maxConnections_) ZDBQuietly([&] { file_.UnlockByte(slot); });
        throw;
    }
    if (slot == maxConnections_)
        throw EZDBException("Cannot connect session. Maximum connections quantity exceeded or "
                            "database is open in single-user mode",
                            20094);
    return slot;
}

void TZDBActiveSessionsFile::Disconnect(int32_t slot) {
    if (!pageManager_.MultiUser()) return;
    TFileLock lock(file_, retry_);
    const bool unlocked = slot >= 0 && slot < maxConnections_ && file_.UnlockByte(slot);
    lock.Release(20096);
    if (!unlocked) throw EZDBException("Cannot disconnect session", 20095);
}

bool TZDBActiveSessionsFile::LockAllSlots() {
    TFileLock lock(file_, retry_);
    if (!lock.Held() || file_.IsRegionLocked(0, maxConnections_)) return false;
    int32_t taken = 0;
    while (taken < maxConnections_ && file_.LockByte(taken))
        ++taken;
    if (taken < maxConnections_) {
        // Someone slipped past the file lock; what was taken is given back.
        while (taken > 0)
            file_.UnlockByte(--taken);
        lock.Release(20240);
        return false;
    }
    lock.Release(20240);
    return true;
}

void TZDBActiveSessionsFile::UnlockAllSlots() {
    TFileLock lock(file_, retry_);
    for (int32_t slot = 0; slot < maxConnections_; ++slot)
        file_.UnlockByte(slot);
    lock.Release(20241);
}

bool TZDBActiveSessionsFile::IsSlotLocked(int32_t slot) {
    return file_.IsByteLocked(slot);
}
