#pragma once
// TOSHeldRanges: the byte ranges one file handle holds locked.
//
// Open-file-description locks never conflict with locks of the same description, so a second
// lock of a held byte through the same handle would silently succeed. Windows refuses it, and the
// engine relies on that (a lock test through the handle that holds the lock must report "locked"
// and must not drop the lock), so every handle keeps this table and consults it before the kernel.
// Not thread-safe by itself: the owning file serialises access.
#include <cstdint>
#include <vector>

class TOSHeldRanges {
public:
    // True when some byte of [offset, offset + count) is held.
    bool Overlaps(int64_t offset, int64_t count) const;
    void Add(int64_t offset, int64_t count);
    // Removes the range locked with exactly this offset and count; false when there is none.
    bool Remove(int64_t offset, int64_t count);
    void Clear() { ranges_.clear(); }
    bool Empty() const { return ranges_.empty(); }

private:
    struct TRange {
        int64_t offset;
        int64_t count;
    };
    std::vector<TRange> ranges_;
};
