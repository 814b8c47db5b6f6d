#pragma once
// Output sizing shared by the zlib and bzip2 codecs.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace ZDBCodecBuffer {

// Compressed data rarely outgrows its input by a tenth; when it does, 256 more bytes at a time.
constexpr size_t CompressGrowth = 256;
inline size_t InitialCompressCapacity(int32_t size) {
    return static_cast<size_t>((int64_t{size} + size / 10 + 267) / 256 * 256);
}

// With a known size, room for one byte more, so that data longer than announced shows.
inline size_t InitialDecompressCapacity(int32_t inputSize, int32_t expectedSize) {
    if (expectedSize > 0) return static_cast<size_t>(expectedSize) + 1;
    return static_cast<size_t>((int64_t{inputSize} + 255) / 256 * 256);
}

// Only output of unknown size grows (doubling, up to the engine's 32-bit sizes).
inline bool GrowDecompressOutput(std::vector<uint8_t>& output, int32_t expectedSize) {
    if (expectedSize > 0 || output.size() >= static_cast<size_t>(INT32_MAX)) return false;
    output.resize(std::min(output.size() * 2, static_cast<size_t>(INT32_MAX)));
    return true;
}

inline bool FitsExpected(size_t produced, int32_t expectedSize) {
    return expectedSize <= 0 || produced <= static_cast<size_t>(expectedSize);
}

} // namespace ZDBCodecBuffer
