#pragma once
// Buffers recycled per thread. A compressed BLOB stream lives for one read or write of a value,
// and a value read from a table lives for one read; handing their buffers on to the next one
// spares every value a fresh allocation, whose first touch costs page faults and whose growth
// costs a zero fill.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A few buffers kept by each thread: at most Count, none holding more than MaxCapacity bytes.
// Take hands out the smallest kept buffer that holds `size` bytes (an empty TBuffer when none
// does); Give keeps a buffer, in place of a smaller one when the list is full. A buffer given back
// while its thread ends is freed. CapacityOf tells a buffer's capacity in bytes.
template <typename TBuffer, size_t (*CapacityOf)(const TBuffer&)> class TZDBKeptBuffers {
public:
    static constexpr size_t Count = 4;
    static constexpr size_t MaxCapacity = size_t{1} << 20;

    static TBuffer Take(size_t size) {
        if (gone_) return {};
        std::vector<TBuffer>& kept = List().Buffers;
        auto best = kept.end();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (CapacityOf(*it) >= size &&
                (best == kept.end() || CapacityOf(*it) < CapacityOf(*best)))
                best = it;
        if (best == kept.end()) return {};
        TBuffer buffer = std::move(*best);
        kept.erase(best);
        return buffer;
    }

    static void Give(TBuffer&& buffer) noexcept {
        const size_t capacity = CapacityOf(buffer);
        if (gone_ || capacity == 0 || capacity > MaxCapacity) return;
        std::vector<TBuffer>& kept = List().Buffers;
        if (kept.size() < Count) {
            try {
                kept.reserve(Count); // once per thread; the push below then cannot allocate
            } catch (...) {
                return;
            }
            kept.push_back(std::move(buffer));
            return;
        }
        auto smallest = std::min_element(kept.begin(), kept.end(), [](auto& a, auto& b) {
            return CapacityOf(a) < CapacityOf(b);
        });
        if (CapacityOf(*smallest) < capacity) *smallest = std::move(buffer);
    }

private:
    struct TList {
        std::vector<TBuffer> Buffers;
        ~TList() { gone_ = true; }
    };
    static TList& List() {
        thread_local TList list;
        return list;
    }
    static inline thread_local bool gone_ = false;
};

namespace ZDBBlockBuffers {

// An empty buffer, with the capacity of one given back earlier when one holds `size` bytes.
std::vector<uint8_t> Take(size_t size);

// Keeps the buffer's memory for a later Take (a few per thread; the rest is freed).
void Give(std::vector<uint8_t>&& buffer) noexcept;

// A buffer taken for one job and given back when the job ends, also on errors.
class TLease {
public:
    explicit TLease(size_t size) : bytes_(Take(size)) {}
    ~TLease() { Give(std::move(bytes_)); }
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;

    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace ZDBBlockBuffers
