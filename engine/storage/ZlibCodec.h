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
// Decompresses into `output` (room for `outputSize` bytes, outputSize > 0), with the outcomes
// of ZlibDecompressBuffer at that expected size: true with `produced` <= outputSize when the
// data ended properly, false for damaged, truncated or too long data. Data held wholly in
// deflate's stored form is copied out without inflating it (ZlibCopyStoredForm).
bool ZlibDecompressInto(const uint8_t* input, int32_t size, uint8_t* output, int32_t outputSize,
                        int32_t& produced);
// When the input is a well-formed zlib stream all of whose deflate blocks are stored, copies
// their bytes (at most outputSize of them) into `output` and returns true; false, with nothing
// decided, for anything else (compressed blocks, a preset dictionary, bad lengths, a truncated
// or too long stream), which inflate then decides. The Adler-32 trailer is not checked: the
// engine keeps its own CRC-32 of every block's bytes, which the caller checks.
bool ZlibCopyStoredForm(const uint8_t* input, int32_t size, uint8_t* output, int32_t outputSize,
                        int32_t& produced);
