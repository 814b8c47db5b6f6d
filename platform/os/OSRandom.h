#pragma once
// The process-wide pseudo-random source (filler bytes, page stamps, id offsets). Not for keys.
#include <cstdint>

// A value in 0 .. range-1 (0 when range is 0). Safe to call from several threads.
uint32_t OSRandom(uint32_t range);
