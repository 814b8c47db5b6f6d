#include "engine/base/ZDBCrc32.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

uint32_t ZDBCrc32Table(uint32_t start, const void* data, size_t size) {
    if (data == nullptr) return start;
    // zlib computes the published CRC-32 (same table, inverted before and after) several bytes
    // at a time; inverting around it leaves the engine's plain variant.
    return ~static_cast<uint32_t>(crc32_z(~start, static_cast<const Bytef*>(data), size));
}

uint32_t ZDBCrc32CopyTable(uint32_t start, void* to, const void* from, size_t size) {
    // The table reads a few bytes per step, slower than a copy: copied in slices small enough
    // to be read back from the first-level cache.
    constexpr size_t kSlice = 4096;
    auto* out = static_cast<uint8_t*>(to);
    const auto* in = static_cast<const uint8_t*>(from);
    for (size_t done = 0; done < size;) {
        const size_t n = std::min(kSlice, size - done);
        std::memcpy(out + done, in + done, n);
        start = ZDBCrc32Table(start, out + done, n);
        done += n;
    }
    return start;
}

namespace {

// The fastest way this processor has, T being the plain or the copying routines.
template <typename T> T Fastest(T wide, T clmul, T table) {
    return ZDBCrc32ClmulWideSupported() ? wide : ZDBCrc32ClmulSupported() ? clmul : table;
}

} // namespace

uint32_t ZDBCrc32(uint32_t start, const void* data, size_t size) {
    static const auto routine = Fastest(ZDBCrc32ClmulWide, ZDBCrc32Clmul, ZDBCrc32Table);
    return routine(start, data, size);
}

uint32_t ZDBCrc32Copy(uint32_t start, void* to, const void* from, size_t size) {
    static const auto routine =
        Fastest(ZDBCrc32CopyClmulWide, ZDBCrc32CopyClmul, ZDBCrc32CopyTable);
    return routine(start, to, from, size);
}
