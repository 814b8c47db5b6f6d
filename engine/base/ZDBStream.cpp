/*
 * Implements the stream lock and the block-wise copying of TZDBStream. SaveToStream and
 * LoadFromStream both check the block size and take one buffer of BlockSize bytes. They then move
 * data in steps through ReadBlock and WriteBlock, reporting percentages through Progress, which
 * calls OnProgress only when one is set. Lock and Unlock wrap a recursive mutex, so the owning
 * thread may lock again but must unlock as often as it locked.
 */
#include "engine/base/ZDBStream.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryManager.h"
#include "engine/base/ZDBStreamBlocks.h"

#include <algorithm>

void TZDBStream::Lock() {
    mutex_.lock();
}

void TZDBStream::Unlock() {
    mutex_.unlock();
}

void TZDBStream::Progress(double percent) {
    if (OnProgress) OnProgress(percent);
}

void TZDBStream::CheckBlockSize(int32_t nativeCode) const {
    // A block size below 1 would give steps of zero or fewer bytes, so neither copy loop could
    // advance.
    if (blockSize_ < 1) throw EZDBException("Stream block size = 0 is not allowed", nativeCode);
}

void TZDBStream::SaveToStream(TStream& target) {
    CheckBlockSize(10418);
    const int64_t ownPosition = GetPosition();
    const int64_t targetPosition = target.GetPosition();
    const int64_t size = GetSize();
    SetPosition(0);
    Progress(0);
    TZDBMemoryBuffer buffer(blockSize_);
    for (int64_t copied = 0; copied < size;) {
        // The last step takes only what is left: 250000 bytes with 102400-byte blocks copy as
        // 102400, 102400 and 45200.
        const auto count = static_cast<int32_t>(std::min<int64_t>(blockSize_, size - copied));
        ReadBlock(buffer.Data(), count, *this, 10146);
        WriteBlock(buffer.Data(), count, target, 10147);
        copied += count;
        // The loop body runs only when size > 0, so this division never divides by zero.
        Progress(static_cast<double>(copied) / static_cast<double>(size) * 100);
    }
    buffer.Release();
    SetPosition(ownPosition);
    target.SetPosition(targetPosition);
    Progress(100);
}

void TZDBStream::LoadFromStream(TStream& source, int64_t count, int64_t from) {
    CheckBlockSize(10419);
    SetSize(0);
    SetPosition(0);
    SetStreamPosition(source, 10148, from);
    const int64_t end = from + count;
    const int64_t sourceSize = source.GetSize();
    Progress(0);
    TZDBMemoryBuffer buffer(blockSize_);
    for (int64_t at = from; at < end;) {
        const auto step = static_cast<int32_t>(std::min<int64_t>(blockSize_, end - at));
        ReadBlock(buffer.Data(), step, source, 10148);
        WriteBlock(buffer.Data(), step, *this, 10149);
        at += step;
        // The percentage uses the absolute source offset over the whole source size. With from =
        // 1000, count = 1000 and a 4000-byte source, the single report is 50. An empty source
        // skips the report to avoid dividing by zero.
        if (sourceSize > 0)
            Progress(static_cast<double>(at) / static_cast<double>(sourceSize) * 100);
    }
    buffer.Release();
    SetPosition(0);
    Progress(100);
}

void TZDBStream::LoadFromStream(TStream& source) {
    LoadFromStream(source, source.GetSize(), 0);
}
