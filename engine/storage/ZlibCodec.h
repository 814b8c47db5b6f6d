#pragma once
// zlib-format compression of whole buffers (deflate with the zlib header and Adler-32 trailer).
#include <cstdint>
#include <vector>

// `level` 0..9. The output starts at (size + size / 10 + 267) rounded down to 256 bytes and
// grows by 256 bytes while deflate needs more. A block of 16 KB or more whose sample (three
// 4 KB slices) does not shrink by a twentieth at `level` is deflated at level 0 (stored form).
bool ZlibCompressBuffer(int level, const uint8_t* input, int32_t size,
                        std::vector<uint8_t>& output);
// With `expectedSize` > 0 the output may not grow past it; otherwise it grows as needed. False
// for damaged, truncated or too long data.
bool ZlibDecompressBuffer(const uint8_t* input, int32_t size, int32_t expectedSize,
                          std::vector<uint8_t>& output);
