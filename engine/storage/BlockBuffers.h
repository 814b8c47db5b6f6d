#pragma once
// Block buffers recycled per thread. A compressed BLOB stream lives for one read or write of a
// value; handing its block buffers on to the next stream spares every value a fresh allocation,
// whose first touch costs page faults and whose growth costs a zero fill.
#include <cstdint>
#include <utility>
#include <vector>

namespace ZDBBlockBuffers {

// An empty buffer, with the capacity of one given back earlier when there is one.
std::vector<uint8_t> Take();

// Keeps the buffer's memory for a later Take (a few per thread; the rest is freed).
void Give(std::vector<uint8_t>&& buffer) noexcept;

// A buffer taken for one job and given back when the job ends, also on errors.
class TLease {
public:
    TLease() : bytes_(Take()) {}
    ~TLease() { Give(std::move(bytes_)); }
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;

    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace ZDBBlockBuffers
