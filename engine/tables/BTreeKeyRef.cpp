/*
 * Holds a key's columns and their summed sizes; SetColumns makes every column active and
 * SetColumnCount later narrows that, clamped to the number of columns held.
 */
#include "engine/tables/BTreeKeyRef.h"

#include <algorithm>

void TZDBBTreeKeyRef::SetColumnCount(int32_t count) {
    // With 3 columns, 5 gives 3 and -1 gives 0.
    columnCount_ = std::clamp(count, 0, static_cast<int32_t>(columns_.size()));
}

int TZDBBTreeKeyRef::CompareReferences(const uint8_t*, const uint8_t*) const {
    return 0;
}

void TZDBBTreeKeyRef::SetColumns(std::vector<TZDBKeyColumn> columns, uint16_t referenceSize) {
    columns_ = std::move(columns);
    columnCount_ = static_cast<int32_t>(columns_.size());
    keySize_ = 0;
    fullKeySize_ = 0;
    for (const TZDBKeyColumn& c : columns_) {
        keySize_ += c.KeySize;
        fullKeySize_ += c.FullKeySize;
    }
    referenceSize_ = referenceSize;
}
