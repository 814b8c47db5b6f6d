#pragma once
// The order of record identifiers: by page number, then by slot. Index entries with equal keys
// are kept in this order.
#include "engine/storage/RecordID.h"

// -1, 0 or 1.
inline int CompareRecordIDs(const TZDBRecordID& a, const TZDBRecordID& b) {
    if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
    return a.Slot < b.Slot ? -1 : a.Slot > b.Slot ? 1 : 0;
}

// Two identifiers in their stored 6-byte form.
inline int CompareStoredRecordIDs(const uint8_t* a, const uint8_t* b) {
    return CompareRecordIDs(TZDBRecordID::Load(a), TZDBRecordID::Load(b));
}

// For ordered containers of identifiers.
struct TZDBRecordIDLess {
    bool operator()(const TZDBRecordID& a, const TZDBRecordID& b) const {
        return CompareRecordIDs(a, b) < 0;
    }
};
