/*
 * Answers whether a small BLOB page has room, and how many bytes it uses, from its page index
 * entry.
 */
#include "engine/tables/BTreeBlobPageIndex.h"

bool TZDBBTreeBlobPageIndex::HasRoom(uint16_t value, int32_t amount) const {
    return int64_t(value) + amount < PageDataSize() - 2;
}

int32_t TZDBBTreeBlobPageIndex::UsedBytes(int32_t session, int32_t pageNo) {
    TZDBKeyPath path;
    return Find(session, pageNo, path) ? Entry(session, path).Value : -1;
}
