#pragma once
// TZDBBlobReference: where a BLOB field's value is stored, as the 6 bytes a stored record holds
// for the field (page number, then BLOB identifier, little-endian). In a memory record the same
// 6 bytes are followed by the 4-byte handle of the value's cache item (0: none).
#include "engine/base/Bytes.h"

#include <cstdint>

struct TZDBBlobReference {
    // Identifier of a value spread over its own pages; any other names an entry of a shared page.
    static constexpr int16_t LargeID = -1;
    static constexpr int32_t Size = 6;
    static constexpr int32_t MemorySlotSize = 10;

    int32_t PageNo = -1;
    int16_t BlobID = -1;

    // Page 0 and -1 name no value.
    bool HasValue() const { return PageNo != 0 && PageNo != -1; }
    bool IsLarge() const { return BlobID == LargeID; }

    static TZDBBlobReference Load(const uint8_t* slot) {
        return {zdb::LoadLE<int32_t>(slot), zdb::LoadLE<int16_t>(slot + 4)};
    }
    void Store(uint8_t* slot) const {
        zdb::StoreLE(slot, PageNo);
        zdb::StoreLE(slot + 4, BlobID);
    }

    static uint32_t LoadHandle(const uint8_t* memorySlot) {
        return zdb::LoadLE<uint32_t>(memorySlot + Size);
    }
    static void StoreHandle(uint8_t* memorySlot, uint32_t handle) {
        zdb::StoreLE(memorySlot + Size, handle);
    }
};
