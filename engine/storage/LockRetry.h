#pragma once
// TZDBLockRetry: the bounded wait for a byte lock held by another process: try, sleep, try
// again. The engine's standard is 4500 tries 20 ms apart (about 90 s); tests shorten it.
#include <cstdint>
#include <functional>

struct TZDBLockRetry {
    uint32_t Tries = 4500;
    uint32_t DelayMs = 20;

    // Calls `attempt` until it returns true or the tries are used up; no sleep after the last.
    bool Run(const std::function<bool()>& attempt) const;
};
