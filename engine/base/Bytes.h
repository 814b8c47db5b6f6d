#pragma once
// Little-endian loads and stores: the one way numbers enter and leave files, pages and streams.
// Unaligned access is fine; memcpy keeps it well-defined.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zdb {

static_assert(std::endian::native == std::endian::little,
              "the engine assumes a little-endian host");

template <typename T> inline T LoadLE(const void* p) {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> inline void StoreLE(void* p, T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(p, &v, sizeof v);
}

} // namespace zdb
