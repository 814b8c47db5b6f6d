/*
 * Wraps a table-layer BLOB field stream for the cursor: reads, seeks and size queries pass
 * straight through, while writes and size changes are refused outside the writing modes and are
 * recorded as a modification the cursor can ask about.
 */
#include "engine/cursor/LocalBLOBStream.h"

#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"

TZDBLocalBLOBStream::TZDBLocalBLOBStream(std::unique_ptr<TZDBBlobFieldStream> stream,
                                         int32_t fieldNo, int32_t mode, uint8_t* record)
    : stream_(std::move(stream)), fieldNo_(fieldNo), mode_(mode), record_(record) {}

bool TZDBLocalBLOBStream::ForWriting() const {
    return mode_ == bomWrite || mode_ == bomReadWrite;
}

int32_t TZDBLocalBLOBStream::Read(void* buffer, int32_t count) {
    return stream_->Read(buffer, count);
}

int32_t TZDBLocalBLOBStream::Write(const void* buffer, int32_t count) {
    if (!ForWriting()) throw EZDBException("Cannot write to read only stream", 10115);
    const int32_t written = stream_->Write(buffer, count);
    // Only a write that moved bytes marks the stream modified; SetSize below marks it even when
    // the size stays the same.
    if (written > 0) modified_ = true;
    return written;
}

int64_t TZDBLocalBLOBStream::Seek(int64_t offset, TSeekOrigin origin) {
    return stream_->Seek(offset, origin);
}

void TZDBLocalBLOBStream::SetSize(int64_t size) {
    if (!ForWriting()) throw EZDBException("Cannot write to read only stream", 10116);
    stream_->SetSize(size);
    modified_ = true;
}

int64_t TZDBLocalBLOBStream::GetSize() {
    return stream_->GetSize();
}
