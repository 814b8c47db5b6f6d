#pragma once
// TZDBIndexPositionCache: where a cursor last stood in an index, so that moving on from the
// same record does not search the tree again. It is trusted only for the same index, record,
// session and table change counter: any change to the table may have moved the entry.
#include "engine/tables/KeyPath.h"
#include "engine/tables/RecordIDOrder.h"

#include <cstdint>

struct TZDBIndexPositionCache {
    int32_t IndexID = -1;
    TZDBRecordID RecordID;
    int32_t Session = -1;
    int32_t ChangeCounter = 0;
    TZDBKeyPath Path;

    void Clear() { IndexID = -1; }
};
