#pragma once
// TStream: the generic stream the engine's streams derive from (size, position, read, write,
// seek), standing in for the class library's stream class.
#include <cstdint>

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;

    // Bytes transferred, never more than count; 0 for a count below 1 or a failure.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // The new position, or -1 when the stream cannot move there (the position is then kept).
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(int64_t size) = 0;
    // By default found by seeking to the end and back.
    virtual int64_t GetSize();

    int64_t GetPosition() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }
};
