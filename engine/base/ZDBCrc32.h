#pragma once
// The engine's CRC-32: the reflected table of polynomial 0xEDB88320, without the initial and
// final inversion of the published CRC-32. Callers pass the start value (0 throughout the engine).
// It guards the password check block, enciphered page data and compressed BLOB blocks.
#include <cstddef>
#include <cstdint>

uint32_t ZDBCrc32(uint32_t start, const void* data, size_t size);
