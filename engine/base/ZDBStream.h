#pragma once
// TZDBStream: the base of the engine's streams. Adds to TStream a re-entrant lock through which
// an owner may share the stream across threads, and block-wise copying to and from other
// streams with progress reports.
//
// Copying moves at most BlockSize bytes per step through one buffer from the engine memory
// manager. OnProgress receives a percentage from 0 to 100: 0 before the first block, after
// every block, and 100 at the end.
#include "platform/stream/Stream.h"

#include <cstdint>
#include <functional>
#include <mutex>

class TZDBStream : public TStream {
public:
    static constexpr int32_t DefaultBlockSize = 102400;

    virtual void Lock();
    virtual void Unlock();

    int32_t BlockSize() const { return blockSize_; }
    void SetBlockSize(int32_t blockSize) { blockSize_ = blockSize; }

    std::function<void(double percent)> OnProgress;

    // Copies the whole contents to the target's current position. Both positions are as before
    // afterwards. Short reads raise with code 10146, short writes with 10147.
    void SaveToStream(TStream& target);
    // Replaces the contents by count bytes of the source starting at from, then moves to 0.
    // Short reads raise with code 10148, short writes with 10149.
    void LoadFromStream(TStream& source, int64_t count, int64_t from);
    // The whole source.
    void LoadFromStream(TStream& source);

private:
    void Progress(double percent);
    void CheckBlockSize(int32_t nativeCode) const;

    std::recursive_mutex mutex_;
    int32_t blockSize_ = DefaultBlockSize;
};

// Holds a stream's lock for a scope, so that it is released on every path.
class TZDBStreamLock {
public:
    explicit TZDBStreamLock(TZDBStream& stream) : stream_(stream) { stream_.Lock(); }
    ~TZDBStreamLock() { stream_.Unlock(); }
    TZDBStreamLock(const TZDBStreamLock&) = delete;
    TZDBStreamLock& operator=(const TZDBStreamLock&) = delete;

private:
    TZDBStream& stream_;
};
