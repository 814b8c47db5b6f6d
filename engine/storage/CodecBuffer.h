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

// Output starts at a few times the input and doubles as the data needs, never past the
// expected size and one byte more (so that data longer than announced shows): an expected size
// read from a damaged file then costs only what the data really decompresses to.
constexpr size_t InitialDecompressBound = 65536;
inline size_t DecompressLimit(int32_t expectedSize) {
    return expectedSize > 0 ? static_cast<size_t>(expectedSize) + 1
                            : static_cast<size_t>(INT32_MAX);
}
inline size_t InitialDecompressCapacity(int32_t inputSize, int32_t expectedSize) {
    const size_t guess = std::max(static_cast<size_t>((int64_t{inputSize} + 255) / 256 * 256) * 4,
                                  InitialDecompressBound);
    return std::min(guess, DecompressLimit(expectedSize));
}

inline bool GrowDecompressOutput(std::vector<uint8_t>& output, int32_t expectedSize) {
    const size_t limit = DecompressLimit(expectedSize);
    if (output.size() >= limit) return false;
    output.resize(std::min(output.size() * 2, limit));
    return true;
}

inline bool FitsExpected(size_t produced, int32_t expectedSize) {
    return expectedSize <= 0 || produced <= static_cast<size_t>(expectedSize);
}

} // namespace ZDBCodecBuffer
