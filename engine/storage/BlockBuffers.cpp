#include "engine/storage/BlockBuffers.h"

#include <cstddef>
#include <utility>

namespace ZDBBlockBuffers {

namespace {

// Enough for the block, the pending block and the stored bytes being read of a stream or two.
constexpr size_t KeptBuffers = 4;
// Larger buffers (huge block sizes) go back to the heap.
constexpr size_t KeptCapacity = size_t{1} << 20;

std::vector<std::vector<uint8_t>>& Kept() {
    thread_local std::vector<std::vector<uint8_t>> kept;
    return kept;
}

} // namespace

std::vector<uint8_t> Take() {
    std::vector<std::vector<uint8_t>>& kept = Kept();
    if (kept.empty()) return {};
    std::vector<uint8_t> buffer = std::move(kept.back());
    kept.pop_back();
    return buffer;
}

void Give(std::vector<uint8_t>&& buffer) noexcept {
    std::vector<std::vector<uint8_t>>& kept = Kept();
    if (buffer.capacity() == 0 || buffer.capacity() > KeptCapacity || kept.size() >= KeptBuffers)
        return;
    try {
        kept.reserve(KeptBuffers); // once per thread; the push below then cannot allocate
    } catch (...) {
        return;
    }
    buffer.clear();
    kept.push_back(std::move(buffer));
}

} // namespace ZDBBlockBuffers
