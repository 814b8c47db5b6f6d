#pragma once
// bzip2-format compression of whole buffers.
#include <cstdint>
#include <vector>

// `blockSize100k` 1..9, verbosity 0 and the default work factor. The output starts at
// (size + size / 10 + 267) rounded down to 256 bytes and grows by 256 bytes while needed.
bool BzipCompressBuffer(int blockSize100k, const uint8_t* input, int32_t size,
                        std::vector<uint8_t>& output);
// As ZlibDecompressBuffer.
bool BzipDecompressBuffer(const uint8_t* input, int32_t size, int32_t expectedSize,
                          std::vector<uint8_t>& output);
