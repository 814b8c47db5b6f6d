#pragma once
// TZDBPageKeyRef: the key of a page index: one 4-byte page number, compared as a signed 32-bit
// integer; each leaf entry carries a 16-bit value. Keys are unique, so references never order.
#include "engine/tables/BTreeKeyRef.h"

class TZDBPageKeyRef : public TZDBBTreeKeyRef {
public:
    static constexpr uint16_t ValueSize = 2;

    TZDBPageKeyRef();
    int CompareKeys(const uint8_t* search, const uint8_t* entry, const uint8_t* entryReference,
                    bool leaf) override;
    int CompareFullKeys(const uint8_t* a, const uint8_t* b) override;
};
