/*
 * Wraps thread sleeping and the steady clock, whose epoch is unspecified, in milliseconds.
 */
#include "platform/os/OSTime.h"

#include <chrono>
#include <thread>

void OSSleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint64_t OSTickCount() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
