/*
 * Keeps held ranges as an unordered list searched linearly; each range is half-open, [offset,
 * offset + count).
 */
#include "platform/os/OSHeldRanges.h"

#include <algorithm>

bool TOSHeldRanges::Overlaps(int64_t offset, int64_t count) const {
    return std::any_of(ranges_.begin(), ranges_.end(), [&](const TRange& r) {
        // Half-open overlap: [10, 20) and [15, 20) overlap; [10, 20) and [20, 25) do not, since 20
        // < 20 fails.
        return offset < r.offset + r.count && r.offset < offset + count;
    });
}

void TOSHeldRanges::Add(int64_t offset, int64_t count) {
    // Appends without checking for duplicates or overlap.
    ranges_.push_back({offset, count});
}

bool TOSHeldRanges::Remove(int64_t offset, int64_t count) {
    auto it = std::find_if(ranges_.begin(), ranges_.end(),
                           [&](const TRange& r) { return r.offset == offset && r.count == count; });
    // Only an exact offset and count match; a sub-range of a held range is not found.
    if (it == ranges_.end()) return false;
    ranges_.erase(it);
    return true;
}
