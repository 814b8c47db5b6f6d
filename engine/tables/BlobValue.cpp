#include "engine/tables/BlobValue.h"

#include "engine/storage/BlockBuffers.h"

#include <algorithm>
#include <utility>

namespace {

size_t CapacityOf(const std::unique_ptr<TZDBMemoryBuffer>& buffer) {
    return buffer ? static_cast<size_t>(buffer->Capacity()) : 0;
}

using TKept = TZDBKeptBuffers<std::unique_ptr<TZDBMemoryBuffer>, CapacityOf>;

// New buffers are allocated in these steps, so that values of similar size fit each other's.
constexpr int32_t kCapacityStep = int32_t{64} << 10;

// Gives the buffer to the keep of the thread where its last holder lets go.
void GiveBack(TZDBMemoryBuffer* buffer) noexcept {
    TKept::Give(std::unique_ptr<TZDBMemoryBuffer>(buffer));
}

} // namespace

std::shared_ptr<TZDBMemoryBuffer> TZDBBlobValue::NewBytes(int32_t size) {
    constexpr auto kKeptCapacity = static_cast<int32_t>(TKept::MaxCapacity);
    if (size > kKeptCapacity) return std::make_unique<TZDBMemoryBuffer>(size);
    std::unique_ptr<TZDBMemoryBuffer> buffer = TKept::Take(static_cast<size_t>(size));
    if (!buffer) {
        const int32_t steps = std::max((size + kCapacityStep - 1) / kCapacityStep, 1);
        buffer = std::make_unique<TZDBMemoryBuffer>(std::min(steps * kCapacityStep, kKeptCapacity));
    }
    buffer->SetSize(size);
    // Should the control block fail, the deleter still takes the buffer back.
    return {buffer.release(), GiveBack};
}
