/*
 * Draws the numbers for random names from one generator, seeded once from std::random_device and
 * shared by every caller behind a mutex; RandomName keeps drawing until the taken callback returns
 * false.
 */
#include "sql/operators/AORandomNames.h"

#include <mutex>
#include <random>

int32_t RandomNameNumber() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    return std::uniform_int_distribution<int32_t>(0, 999999)(generator);
}

std::string RandomName(const std::string& prefix,
                       const std::function<bool(const std::string&)>& taken) {
    std::string name;
    do
        name = prefix + std::to_string(RandomNameNumber());
    while (taken(name));
    return name;
}
