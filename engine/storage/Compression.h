#pragma once
// Buffer compression by algorithm id, as BLOB blocks and compressed internal files use it.
//
//   0 "NONE"  stored as is (compressing or decompressing with it fails)
//   1 "ZLIB"  zlib format, the mode is the deflate level
//   2 "BZIP"  bzip2 format, the mode is the block size in 100 000 bytes
//   3 "PPM"   the engine's PPM compressor, the mode picks the model order and memory
//
// Modes run 0..9; 0 is the fastest setting (bzip2 and PPM have no "none" and use their mode 1).
// Compressing never fails for lack of output room: zlib and bzip2 outputs grow as needed and
// the PPM format stores data it cannot shrink. Decompressing never produces more than the
// expected size: output that would go past it is a failure, not a bigger buffer.
#include <cstdint>
#include <string_view>
#include <vector>

constexpr uint8_t ZDBCompressionNone = 0;
constexpr uint8_t ZDBCompressionZlib = 1;
constexpr uint8_t ZDBCompressionBzip = 2;
constexpr uint8_t ZDBCompressionPpm = 3;

// True with a non-empty output; false for algorithm 0, an unknown algorithm or mode, an empty
// input, or a compressor failure (output then empty).
bool CompressBuffer(uint8_t algorithm, uint8_t mode, const uint8_t* input, int32_t size,
                    std::vector<uint8_t>& output);
// `expectedSize` is the size before compression; 0 or less when unknown (zlib and bzip2 then
// grow the output as the data needs, PPM fails). True means the compressed data ended
// properly; the caller compares the output size with what it expects.
bool DecompressBuffer(uint8_t algorithm, const uint8_t* input, int32_t size, int32_t expectedSize,
                      std::vector<uint8_t>& output);
// DecompressBuffer with the expected size outputSize (> 0), straight into `output`: the same
// outcomes, `produced` being the output size DecompressBuffer would give. With `crc`, a success
// also gives the engine CRC-32 (start 0) of output[0, produced), computed as the bytes are
// written rather than in a pass of its own.
bool DecompressBufferInto(uint8_t algorithm, const uint8_t* input, int32_t size, uint8_t* output,
                          int32_t outputSize, int32_t& produced, uint32_t* crc = nullptr);

// The id of "NONE", "ZLIB", "BZIP" or "PPM" in any letter case; 0 for anything else.
uint8_t CompressionAlgorithmByName(std::string_view name);
// The name of an id, "NONE" for unknown ids.
std::string_view CompressionAlgorithmName(uint8_t algorithm);

// The block size of a new compressed BLOB stream with no block size of its own.
int32_t DefaultCompressedBlockSize(uint8_t mode);

struct TZDBPpmSettings {
    int Order;
    int MemoryMegabytes;
};
// Mode 1..9 (0 as 1): orders 2 3 4 5 7 8 10 13 16, memory 2 3 7 16 22 25 40 100 100 MiB.
TZDBPpmSettings PpmSettingsForMode(uint8_t mode);
