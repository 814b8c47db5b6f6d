#pragma once
// TZDBBTreeBlobPageIndex: the small BLOB pages of a table with the bytes their entries use
// (without the page's 2-byte entry count). A page has room for n bytes while its used bytes
// plus n stay below the page data size minus 2.
#include "engine/tables/BTreePageIndex.h"

class TZDBBTreeBlobPageIndex : public TZDBBTreePageIndex {
public:
    using TZDBBTreePageIndex::TZDBBTreePageIndex;

    bool HasRoom(uint16_t value, int32_t amount) const override;

    void AddBytes(int32_t session, int32_t pageNo, int32_t bytes) { Add(session, pageNo, bytes); }
    void RemoveBytes(int32_t session, int32_t pageNo, int32_t bytes) {
        Remove(session, pageNo, bytes, -1);
    }
    // The bytes in use on a page; -1 when the page is not listed.
    int32_t UsedBytes(int32_t session, int32_t pageNo);
};
