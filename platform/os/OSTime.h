#pragma once
// Sleeps and a millisecond tick count for bounded lock waits.
#include <cstdint>

void OSSleep(uint32_t milliseconds);

// Milliseconds on a clock that never goes back; only differences are meaningful.
uint64_t OSTickCount();
