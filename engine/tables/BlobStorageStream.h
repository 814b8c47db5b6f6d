#pragma once
// TZDBBlobStorageStream: the stored form of a BLOB value while a field stream works on it.
//
// A value read from the table is served from its bytes as they are, shared with the cache item
// that holds them (stored bytes never change once a value holds them), until the first change:
// only then are they copied into a temporary stream, which holds the value from there on. Opening
// a value to read it thus copies nothing, and the bytes stay valid for the stream even when the
// cache item is freed while the stream is open.
//
// A new value starts in the temporary stream (memory, or a file once large, unless memoryOnly).
#include "engine/base/ZDBStream.h"
#include "engine/base/ZDBTemporaryStream.h"

#include <cstdint>
#include <memory>

class TZDBMemoryBuffer;

class TZDBBlobStorageStream : public TZDBStream {
public:
    // bytes: the value's stored form to start from; null for a new, empty value.
    TZDBBlobStorageStream(bool memoryOnly, std::shared_ptr<TZDBMemoryBuffer> bytes);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t GetSize() override;

    // The stored bytes when they are still the ones the stream started from, else null.
    const std::shared_ptr<TZDBMemoryBuffer>& Unchanged() const { return shared_; }
    // Those bytes from `position` on when they are unchanged and hold `count` bytes there,
    // else null.
    const uint8_t* UnchangedAt(int64_t position, int32_t count) const;

private:
    // Moves the shared bytes into the temporary stream, keeping the position.
    void Detach();
    int32_t SharedSize() const;

    bool memoryOnly_;
    std::shared_ptr<TZDBMemoryBuffer> shared_;
    int64_t position_ = 0;
    // Holds the value once it differs from the shared bytes (or for a new value).
    std::unique_ptr<TZDBTemporaryStream> own_;
};
