#pragma once
// TZDBScanRange: a cursor's range on its index: the records whose keys lie between a start and
// an end key, each optionally exclusive and using only the leading KeyFieldCount columns (0:
// all). Keys are memory records holding the values in the index's fields.
#include <cstdint>
#include <vector>

struct TZDBScanRange {
    bool HasStart = false;
    std::vector<uint8_t> StartKey;
    bool StartExclusive = false;
    int32_t StartKeyFieldCount = 0;
    bool HasEnd = false;
    std::vector<uint8_t> EndKey;
    bool EndExclusive = false;
    int32_t EndKeyFieldCount = 0;

    bool Active() const { return HasStart || HasEnd; }
    void Clear() { *this = TZDBScanRange(); }
};
