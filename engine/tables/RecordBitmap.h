#pragma once
// TZDBRecordBitmap: which records pass a cursor's restrictions, one bit per record, so that a
// filtered cursor's record count and RecNo are counts of set bits instead of scans. Bits stand
// for physical positions, or in index mode for entry positions (0-based ordinals) in the
// cursor's index.
//
// The bitmap is current only while the table's change counter and the cursor's index are those
// it was built for; whoever changes a cursor's restrictions invalidates it.
#include "engine/storage/BitsArray.h"

#include <cstdint>

class TZDBRecordBitmap {
public:
    bool Current(int32_t changeCounter, int32_t indexID) const {
        return Active && ChangeCounter == changeCounter && IndexID == indexID;
    }
    // Rebuilt when next needed.
    void Invalidate() { Active = false; }
    // Cleared bits for `size` positions, stamped with the change counter; in index mode (the
    // cursor reads by an index) positions are ordinals in that index. A size beyond 32 bits
    // raises "Integer overflow" (30449).
    void Start(int32_t changeCounter, int64_t size, int32_t indexID);

    TZDBBitsArray Bits;
    bool Active = false;
    bool IndexMode = false;
    int32_t IndexID = -1;
    int32_t ChangeCounter = -1;
};
