/*
 * Takes DatabaseLock in the constructor, through the front's retry wait or with one attempt, and
 * gives it back in the destructor through ZDBQuietly.
 */
#include "engine/storage/DatabaseLockGuard.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBQuietly.h"

TZDBDatabaseLockGuard::TZDBDatabaseLockGuard(TZDBDatabaseFront& front, int32_t nativeError,
                                             TZDBLockWait wait)
    : front_(front) {
    const bool locked = wait == TZDBLockWait::Retry
                            ? front_.Retry().Run([this] { return front_.LockDatabase(); })
                            : front_.LockDatabase();
    // A constructor that throws means the destructor never runs, so a lock that was not taken is
    // never given back.
    if (!locked) throw EZDBException("Database is locked", nativeError);
}

TZDBDatabaseLockGuard::~TZDBDatabaseLockGuard() {
    ZDBQuietly([&] { front_.UnlockDatabase(); });
}
