/*
 * Retries an attempt a fixed number of times, sleeping only between tries.
 */
#include "engine/storage/LockRetry.h"

#include "platform/os/OSTime.h"

bool TZDBLockRetry::Run(const std::function<bool()>& attempt) const {
    for (uint32_t i = 0; i < Tries; ++i) {
        if (attempt()) return true;
        if (i + 1 < Tries) OSSleep(DelayMs);
    }
    return false;
}
