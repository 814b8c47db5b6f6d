/*
 * Start resets the bits and stamps the change counter and index that Current checks against.
 */
#include "engine/tables/RecordBitmap.h"

#include "engine/base/ZDBException.h"

#include <limits>

void TZDBRecordBitmap::Start(int32_t changeCounter, int64_t size, int32_t indexID) {
    if (size > std::numeric_limits<int32_t>::max()) throw EZDBException("Integer overflow", 30449);
    // Shrinking to zero first means no old bit survives into the new size.
    Bits.Resize(0);
    Bits.Resize(static_cast<int32_t>(size));
    ChangeCounter = changeCounter;
    IndexID = indexID;
    IndexMode = indexID != -1;
    Active = true;
}
