/*
 * Implements a stream over one block from the engine memory manager, capped at the int32 maximum
 * in bytes. The stream either adopts a block handed in, taking its whole size as content, or
 * allocates the requested capacity empty. Writes and SetSize grow the block through Reserve, and
 * the destructor returns the block to the manager.
 */
#include "engine/base/ZDBMemoryStream.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();

} // namespace

TZDBMemoryStream::TZDBMemoryStream(void* buffer, int32_t capacity) {
    TZDBMemoryManager& memory = TZDBMemoryManager::Instance();
    if (buffer != nullptr) {
        // BlockSize reads the size from the block's prefix, so the block must come from the
        // manager; from here on the stream frees it.
        size_ = capacity_ = memory.BlockSize(buffer);
        buffer_ = static_cast<uint8_t*>(buffer);
    } else if (capacity > 0) {
        buffer_ = static_cast<uint8_t*>(memory.Allocate(capacity));
        capacity_ = capacity;
    }
}

TZDBMemoryStream::~TZDBMemoryStream() {
    try {
        TZDBMemoryManager::Instance().Free(buffer_);
    } catch (const EZDBException&) {
        // The block is back on the heap; an overrun cannot be raised from a destructor.
    }
}

int32_t TZDBMemoryStream::Read(void* buffer, int32_t count) {
    if (position_ >= size_ || count < 1) return 0;
    const int32_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, buffer_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int32_t TZDBMemoryStream::Write(const void* buffer, int32_t count) {
    if (count < 1) return 0;
    const int64_t end = static_cast<int64_t>(position_) + count;
    // A write that would pass the int32 maximum moves nothing rather than only a part.
    if (end > kMaxSize) return 0;
    if (end > size_) {
        // Only a gap before the written bytes is zeroed: the rest is overwritten right away.
        Reserve(static_cast<int32_t>(end));
        // Example: with size 10 and position 20, writing 5 bytes reserves 25 and zeroes bytes 10
        // to 19.
        if (position_ > size_)
            std::memset(buffer_ + size_, 0, static_cast<size_t>(position_ - size_));
        size_ = static_cast<int32_t>(end);
    }
    std::memcpy(buffer_ + position_, buffer, static_cast<size_t>(count));
    position_ = static_cast<int32_t>(end);
    return count;
}

int64_t TZDBMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::Beginning ? 0
                         : origin == TSeekOrigin::Current ? position_
                                                          : size_;
    // Seeking past the end is allowed; a later write fills the gap with zeros.
    if (offset > kMaxSize || offset < -kMaxSize || base + offset < 0 || base + offset > kMaxSize)
        return -1;
    position_ = static_cast<int32_t>(base + offset);
    return position_;
}

void TZDBMemoryStream::SetSize(int64_t size) {
    TZDBMemoryManager& memory = TZDBMemoryManager::Instance();
    if (size < 0 || size > kMaxSize)
        throw EZDBException(30015, "GetMem error: %s",
                            {"Invalid block size " + std::to_string(size)});
    const auto n = static_cast<int32_t>(size);
    // Size zero frees the block instead of keeping an empty one; Reserve allocates again on the
    // next growth.
    if (n == 0) {
        size_ = capacity_ = position_ = 0;
        memory.Free(buffer_);
        return;
    }
    Reserve(n);
    // Grown bytes read as zero; shrinking keeps the capacity.
    if (n > size_) std::memset(buffer_ + size_, 0, static_cast<size_t>(n - size_));
    size_ = n;
    position_ = std::min(position_, size_);
}

void TZDBMemoryStream::Reserve(int32_t size) {
    TZDBMemoryManager& memory = TZDBMemoryManager::Instance();
    if (buffer_ == nullptr) {
        buffer_ = static_cast<uint8_t*>(memory.Allocate(size));
        capacity_ = size;
    } else if (size > capacity_) {
        // Doubling limits reallocations: with capacity 100, a need for 150 reallocates to 300;
        // near the cap the doubling is cut to the int32 maximum.
        const auto grown = static_cast<int32_t>(std::min<int64_t>(int64_t{2} * size, kMaxSize));
        memory.Reallocate(buffer_, grown, false);
        capacity_ = grown;
    }
}
