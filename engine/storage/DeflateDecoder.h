#pragma once
// TZDBDeflateDecoder: decodes raw deflate data (stored, fixed and dynamic Huffman blocks) held
// wholly in memory into a buffer of known size.
//
// Contract:
// - Reads only input[0, size) and writes only output[0, outputSize), whatever the input holds:
//   damaged, truncated or hostile data is a failure, never a read or write outside them.
// - Decides as zlib's inflate does: the same code-length rules (over-subscribed and incomplete
//   codes refused, except a distance or literal/length code of a single one-bit code), the same
//   refusal of reserved block types and symbols, of distances before the start of the output,
//   of data that goes on past the end of the input or past outputSize.
// - Checks no checksum: the zlib trailer and its Adler-32 are the caller's. On request it
//   computes the engine CRC-32 of what it writes: stored blocks while they are copied, the
//   others after each block while its output is still in the caches.
//
// The tables of the current block live in the object (about 45 KB), so one decoder per thread
// is kept and reused rather than built per call.
#include <cstddef>
#include <cstdint>

class TZDBDeflateDecoder {
public:
    // Up to 288 literal/length and 32 distance symbols; a code is up to 15 bits long.
    static constexpr int LitLenTableBits = 11;
    static constexpr int DistanceTableBits = 8;
    static constexpr size_t LitLenTableSize = (size_t{1} << LitLenTableBits) + 288 * 16;
    static constexpr size_t DistanceTableSize = (size_t{1} << DistanceTableBits) + 32 * 128;

    // Decodes the deflate blocks up to and including the final one. True when the final block
    // ended within the input and the output; `produced` is then the bytes written and
    // `consumed` the input bytes up to the end of the final block (its last byte included),
    // and `*crc`, when given, the engine CRC-32 (start 0) of output[0, produced).
    bool Decode(const uint8_t* input, size_t size, uint8_t* output, size_t outputSize,
                size_t& produced, size_t& consumed, uint32_t* crc = nullptr);

private:
    struct TBits;
    bool ReadDynamicTables(TBits& bits);
    bool DecodeBlock(TBits& bits, const uint32_t* litLen, const uint32_t* distance);

    uint32_t litLen_[LitLenTableSize];
    uint32_t distance_[DistanceTableSize];
    uint8_t* outStart_ = nullptr;
    uint8_t* out_ = nullptr;
    uint8_t* outEnd_ = nullptr;
};
