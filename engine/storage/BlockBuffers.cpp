/*
 * Gives byte vectors to the per-thread kept-buffer pool, measured by their capacity.
 */
#include "engine/storage/BlockBuffers.h"

namespace ZDBBlockBuffers {

namespace {

size_t CapacityOf(const std::vector<uint8_t>& buffer) {
    return buffer.capacity();
}

using TKept = TZDBKeptBuffers<std::vector<uint8_t>, CapacityOf>;

} // namespace

std::vector<uint8_t> Take(size_t size) {
    return TKept::Take(size);
}

void Give(std::vector<uint8_t>&& buffer) noexcept {
    // Clearing keeps the capacity, so Take hands out an empty buffer as promised.
    buffer.clear();
    TKept::Give(std::move(buffer));
}

} // namespace ZDBBlockBuffers
