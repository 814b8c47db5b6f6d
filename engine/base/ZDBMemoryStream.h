#pragma once
// TZDBMemoryStream: a stream over one block of the engine memory manager.
//
// Size, Capacity and Position are 32-bit. Growing past Capacity reallocates to twice the new
// size, so a stream written in small steps is copied O(log n) times. Bytes that growth adds
// are zero, also in a gap left by writing beyond the end. Position may lie beyond Size; reads
// there return 0 bytes.
#include "engine/base/ZDBStream.h"

#include <cstdint>

class TZDBMemoryStream : public TZDBStream {
public:
    // With a buffer: adopts that block of the engine memory manager, whose size becomes Size
    // and Capacity. Without: allocates capacity bytes when capacity > 0 (Size 0), else starts
    // empty.
    explicit TZDBMemoryStream(void* buffer = nullptr, int32_t capacity = 0);
    ~TZDBMemoryStream() override;
    TZDBMemoryStream(const TZDBMemoryStream&) = delete;
    TZDBMemoryStream& operator=(const TZDBMemoryStream&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    // Positions outside 0 .. 2^31-1 cannot be reached.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // 0 frees the buffer; an empty stream allocates exactly size; growth beyond Capacity
    // reallocates to twice size. Position is pulled back to Size when beyond it.
    void SetSize(int64_t size) override;
    int64_t GetSize() override { return size_; }

    uint8_t* Memory() const { return buffer_; }
    int32_t Capacity() const { return capacity_; }

private:
    // Room for `size` bytes (at least 1): an empty stream allocates exactly that, a fuller one
    // grows to twice the size. Size and contents stay as they are.
    void Reserve(int32_t size);

    uint8_t* buffer_ = nullptr;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    int32_t position_ = 0;
};
