#pragma once
// TZDBRecordID: where a record lives, 6 bytes on disk and in index entries: a signed 32-bit page
// number followed by an unsigned 16-bit slot on that page. Identifiers order by page, then slot.
#include "engine/base/Bytes.h"

#include <compare>
#include <cstdint>

struct TZDBRecordID {
    static constexpr int32_t Size = 6;

    int32_t PageNo = -1;
    uint16_t SlotNo = 0;

    static TZDBRecordID Load(const void* p) {
        const auto* b = static_cast<const uint8_t*>(p);
        return {zdb::LoadLE<int32_t>(b), zdb::LoadLE<uint16_t>(b + 4)};
    }
    void Store(void* p) const {
        auto* b = static_cast<uint8_t*>(p);
        zdb::StoreLE(b, PageNo);
        zdb::StoreLE(b + 4, SlotNo);
    }

    friend auto operator<=>(const TZDBRecordID&, const TZDBRecordID&) = default;
};

// -1, 0 or 1 for two stored identifiers.
inline int CompareRecordIDs(const void* a, const void* b) {
    const auto l = TZDBRecordID::Load(a);
    const auto r = TZDBRecordID::Load(b);
    return l < r ? -1 : r < l ? 1 : 0;
}
