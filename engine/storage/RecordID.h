#pragma once
// TZDBRecordID: where a record of a disk table lives, a signed 32-bit page number and an
// unsigned 16-bit slot on that page; stored as 6 bytes, little-endian, page first. Record locks
// keep it in the table's lock file so that other processes can compare it.
#include "engine/base/Bytes.h"

#include <cstdint>

struct TZDBRecordID {
    static constexpr int Size = 6;

    int32_t PageNo = -1;
    uint16_t Slot = 0;

    static TZDBRecordID Load(const uint8_t* bytes) {
        return {zdb::LoadLE<int32_t>(bytes), zdb::LoadLE<uint16_t>(bytes + 4)};
    }
    void Store(uint8_t* bytes) const {
        zdb::StoreLE(bytes, PageNo);
        zdb::StoreLE(bytes + 4, Slot);
    }

    friend bool operator==(const TZDBRecordID&, const TZDBRecordID&) = default;
};
