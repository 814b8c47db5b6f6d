#pragma once
// TZDBDatabaseLockGuard: holds DatabaseLock for one scope. Taken with the standard retry (or with
// a single attempt); when it cannot be had, "Database is locked" with the caller's native code.
// Released on every path.
#include "engine/storage/DatabaseFront.h"

#include <cstdint>

enum class TZDBLockWait { Retry, Once };

class TZDBDatabaseLockGuard {
public:
    TZDBDatabaseLockGuard(TZDBDatabaseFront& front, int32_t nativeError,
                          TZDBLockWait wait = TZDBLockWait::Retry);
    ~TZDBDatabaseLockGuard();
    TZDBDatabaseLockGuard(const TZDBDatabaseLockGuard&) = delete;
    TZDBDatabaseLockGuard& operator=(const TZDBDatabaseLockGuard&) = delete;

private:
    TZDBDatabaseFront& front_;
};
