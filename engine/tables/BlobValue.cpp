#include "engine/tables/BlobValue.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A value and the stream reading it may both hold a buffer, and a cursor may read two fields.
constexpr size_t kKeptBuffers = 4;
// Larger values take buffers of their own, returned to the heap when done.
constexpr int32_t kKeptCapacity = int32_t{1} << 20;
// Kept buffers are allocated in these steps, so that values of similar size fit each other's.
constexpr int32_t kCapacityStep = int32_t{64} << 10;

class TKeptBuffers {
public:
    TKeptBuffers() = default;
    TKeptBuffers(const TKeptBuffers&) = delete;
    TKeptBuffers& operator=(const TKeptBuffers&) = delete;
    ~TKeptBuffers() { gone_ = true; }

    // The smallest kept buffer that holds `size` bytes, or null.
    std::unique_ptr<TZDBMemoryBuffer> Take(int32_t size) {
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if ((*it)->Capacity() >= size &&
                (best == kept_.end() || (*it)->Capacity() < (*best)->Capacity()))
                best = it;
        if (best == kept_.end()) return nullptr;
        std::unique_ptr<TZDBMemoryBuffer> buffer = std::move(*best);
        kept_.erase(best);
        return buffer;
    }

    // Keeps the buffer when there is room, in place of a smaller one when full.
    void Give(std::unique_ptr<TZDBMemoryBuffer> buffer) noexcept {
        if (buffer->Capacity() > kKeptCapacity) return;
        if (kept_.size() < kKeptBuffers) {
            kept_.reserve(kKeptBuffers); // once per thread; the push below then cannot throw
            kept_.push_back(std::move(buffer));
            return;
        }
        auto smallest = std::min_element(kept_.begin(), kept_.end(), [](auto& a, auto& b) {
            return a->Capacity() < b->Capacity();
        });
        if ((*smallest)->Capacity() < buffer->Capacity()) *smallest = std::move(buffer);
    }

    // True once the thread's list is destroyed (a value freed later at thread end frees its
    // buffer instead).
    static bool Gone() { return gone_; }

private:
    std::vector<std::unique_ptr<TZDBMemoryBuffer>> kept_;
    static thread_local bool gone_;
};

thread_local bool TKeptBuffers::gone_ = false;

TKeptBuffers& Kept() {
    thread_local TKeptBuffers kept;
    return kept;
}

// Gives the buffer to the list of the thread where its last holder lets go.
void GiveBack(TZDBMemoryBuffer* buffer) noexcept {
    std::unique_ptr<TZDBMemoryBuffer> owned(buffer);
    if (!TKeptBuffers::Gone()) Kept().Give(std::move(owned));
}

} // namespace

std::shared_ptr<TZDBMemoryBuffer> TZDBBlobValue::NewBytes(int32_t size) {
    if (size > kKeptCapacity) return std::make_unique<TZDBMemoryBuffer>(size);
    std::unique_ptr<TZDBMemoryBuffer> buffer = Kept().Take(size);
    if (!buffer) {
        const int32_t steps = std::max((size + kCapacityStep - 1) / kCapacityStep, 1);
        buffer = std::make_unique<TZDBMemoryBuffer>(std::min(steps * kCapacityStep, kKeptCapacity));
    }
    buffer->SetSize(size);
    // Should the control block fail, the deleter still takes the buffer back.
    return {buffer.release(), GiveBack};
}
