#pragma once
// zlib-format compression of whole buffers (deflate with the zlib header and Adler-32 trailer).
#include <cstdint>
#include <vector>

// `level` 0..9. The output starts at (size + size / 10 + 267) rounded down to 256 bytes and
// grows by 256 bytes while deflate needs more. A block on which deflate would not save a
// twentieth (judged from a sample: the whole block, or three 4 KB slices of one of 16 KB or
// more) is deflated at level 0 (stored form).
bool ZlibCompressBuffer(int level, const uint8_t* input, int32_t size,
                        std::vector<uint8_t>& output);
// With `expectedSize` > 0 the output may not grow past it; otherwise it grows as needed. False
// for damaged, truncated or too long data.
bool ZlibDecompressBuffer(const uint8_t* input, int32_t size, int32_t expectedSize,
                          std::vector<uint8_t>& output);
// Decompresses into `output` (room for `outputSize` bytes, outputSize > 0) with the engine's
// own deflate decoder: true with `produced` <= outputSize when the data ended properly, false
// for a bad zlib header, damaged, truncated or too long data, as ZlibDecompressBuffer at that
// expected size decides. The Adler-32 trailer must be there but is not checked: callers keep
// their own CRC-32 of the bytes (a compressed block's header), and the check is a tenth of
// the time inflate takes. With `crc`, that CRC-32 (start 0) of output[0, produced) is computed
// as the data is decoded (see TZDBDeflateDecoder).
bool ZlibDecompressInto(const uint8_t* input, int32_t size, uint8_t* output, int32_t outputSize,
                        int32_t& produced, uint32_t* crc = nullptr);
