/*
 * Draws uniformly from one shared Mersenne Twister, seeded once from std::random_device, under a
 * mutex.
 */
#include "platform/os/OSRandom.h"

#include <mutex>
#include <random>

uint32_t OSRandom(uint32_t range) {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    if (range == 0) return 0;
    std::lock_guard guard(mutex);
    return std::uniform_int_distribution<uint32_t>(0, range - 1)(generator);
}
