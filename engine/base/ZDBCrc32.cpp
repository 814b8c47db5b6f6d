#include "engine/base/ZDBCrc32.h"

#include <zlib.h>

uint32_t ZDBCrc32Table(uint32_t start, const void* data, size_t size) {
    if (data == nullptr) return start;
    // zlib computes the published CRC-32 (same table, inverted before and after) several bytes
    // at a time; inverting around it leaves the engine's plain variant.
    return ~static_cast<uint32_t>(crc32_z(~start, static_cast<const Bytef*>(data), size));
}

uint32_t ZDBCrc32(uint32_t start, const void* data, size_t size) {
    using Routine = uint32_t (*)(uint32_t, const void*, size_t);
    static const Routine routine = ZDBCrc32ClmulWideSupported() ? ZDBCrc32ClmulWide
                                   : ZDBCrc32ClmulSupported()   ? ZDBCrc32Clmul
                                                                : ZDBCrc32Table;
    return routine(start, data, size);
}
