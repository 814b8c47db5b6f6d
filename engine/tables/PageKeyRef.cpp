#include "engine/tables/PageKeyRef.h"

#include "engine/base/Bytes.h"
#include "engine/values/BaseFieldType.h"

// One signed 32-bit key column with a 2-byte value per entry; both comparisons ignore the entry
// reference and the leaf flag.
TZDBPageKeyRef::TZDBPageKeyRef() {
    TZDBKeyColumn column;
    column.KeySize = 4;
    column.FullKeySize = 4;
    column.BaseFieldType = bftInteger;
    SetColumns({column}, ValueSize);
}

int TZDBPageKeyRef::CompareKeys(const uint8_t* search, const uint8_t* entry, const uint8_t*, bool) {
    return CompareFullKeys(search, entry);
}

int TZDBPageKeyRef::CompareFullKeys(const uint8_t* a, const uint8_t* b) {
    const int32_t l = zdb::LoadLE<int32_t>(a);
    const int32_t r = zdb::LoadLE<int32_t>(b);
    // Comparing instead of subtracting keeps extreme values from overflowing.
    return l < r ? -1 : l > r ? 1 : 0;
}
