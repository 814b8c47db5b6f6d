#pragma once
// The engine's CRC-32: the reflected table of polynomial 0xEDB88320, without the initial and
// final inversion of the published CRC-32. Callers pass the start value (0 throughout the engine).
// It guards the password check block, enciphered page data and compressed BLOB blocks.
#include <cstddef>
#include <cstdint>

uint32_t ZDBCrc32(uint32_t start, const void* data, size_t size);
// Copies `size` bytes from `from` to `to` (which must not overlap) and returns ZDBCrc32(start,
// from, size), reading the bytes once: for data checked as it is copied into place.
uint32_t ZDBCrc32Copy(uint32_t start, void* to, const void* from, size_t size);

// The ways ZDBCrc32 computes the value, chosen once per process; named so tests and
// benchmarks can run each on any machine. Both give the same value for every input.
// Table-driven (zlib's routine, a few bytes per step).
uint32_t ZDBCrc32Table(uint32_t start, const void* data, size_t size);
// Carry-less multiply folding; call only when ZDBCrc32ClmulSupported() is true.
uint32_t ZDBCrc32Clmul(uint32_t start, const void* data, size_t size);
// True when the processor has the carry-less multiply and SSE4.1 instructions it needs.
bool ZDBCrc32ClmulSupported();
// The same folding over 256-bit registers; call only when ZDBCrc32ClmulWideSupported() is true.
uint32_t ZDBCrc32ClmulWide(uint32_t start, const void* data, size_t size);
// True when the processor also multiplies 256-bit registers (VPCLMULQDQ, AVX2).
bool ZDBCrc32ClmulWideSupported();

// The same routines copying as they go (see ZDBCrc32Copy), under the same conditions.
uint32_t ZDBCrc32CopyTable(uint32_t start, void* to, const void* from, size_t size);
uint32_t ZDBCrc32CopyClmul(uint32_t start, void* to, const void* from, size_t size);
uint32_t ZDBCrc32CopyClmulWide(uint32_t start, void* to, const void* from, size_t size);
