/*
 * Issues object ids one at a time under the data's critical section.
 */
#include "engine/storage/BuiltInDatabaseData.h"

#include "engine/base/ZDBException.h"

#include <limits>

int32_t TZDBBuiltInDatabaseData::NextObjectID() {
    std::lock_guard guard(CriticalSection());
    // Raises before ++, since signed overflow is undefined.
    if (objectCounter_ == std::numeric_limits<int32_t>::max())
        throw EZDBException("Integer overflow", 30449);
    return ++objectCounter_;
}
