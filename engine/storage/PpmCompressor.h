#pragma once
// The engine's PPM compressor: whole buffers in the engine's own format.
//
//   byte 0     method: 0 stored (the bytes follow as they are), 1 modelled
//   modelled:  byte 1 model order (1..16), byte 2 model memory in MiB (1..100),
//              bytes 3..6 uncompressed size (int32), then the range coder's bytes
//
// Data the model cannot shrink (pictures that are compressed already) is stored, so
// compressing never fails for lack of room and never takes more than size + 1 bytes.
#include <cstdint>
#include <vector>

bool PpmCompressBuffer(int order, int memoryMegabytes, const uint8_t* input, int32_t size,
                       std::vector<uint8_t>& output);
// Exactly `expectedSize` bytes or false: a damaged header, a size other than expected, a code
// that no encoder writes, or an input that ends long before the data.
bool PpmDecompressBuffer(const uint8_t* input, int32_t size, int32_t expectedSize,
                         std::vector<uint8_t>& output);
