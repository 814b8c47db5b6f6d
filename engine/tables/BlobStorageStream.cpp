/*
 * Serves a BLOB value's stored bytes straight from a shared buffer, and moves them into a private
 * temporary stream on the first write or size change. While shared, the stream keeps its own
 * position; once own_ exists, every call goes to it. Detach carries both the bytes and the
 * position across and drops the shared reference, so Unchanged and UnchangedAt then give null.
 */
#include "engine/tables/BlobStorageStream.h"

#include "engine/base/ZDBMemoryManager.h"
#include "engine/base/ZDBStreamBlocks.h"

#include <algorithm>
#include <cstring>
#include <limits>

TZDBBlobStorageStream::TZDBBlobStorageStream(bool memoryOnly,
                                             std::shared_ptr<TZDBMemoryBuffer> bytes)
    : memoryOnly_(memoryOnly), shared_(std::move(bytes)) {
    // Exactly one of shared_ and own_ is set, both here and after Detach, so the shared branches
    // below always have bytes.
    if (shared_ == nullptr) own_ = std::make_unique<TZDBTemporaryStream>(memoryOnly_);
}

int32_t TZDBBlobStorageStream::SharedSize() const {
    return shared_->Size();
}

const uint8_t* TZDBBlobStorageStream::UnchangedAt(int64_t position, int32_t count) const {
    // Position 8 and count 4 on a 10-byte value give 8 > 6, so null.
    if (!shared_ || position < 0 || count < 0 || position > SharedSize() - int64_t{count})
        return nullptr;
    return shared_->Data() + position;
}

void TZDBBlobStorageStream::Detach() {
    auto own = std::make_unique<TZDBTemporaryStream>(memoryOnly_);
    WriteBlock(shared_->Data(), SharedSize(), *own, 10147);
    own->SetPosition(position_);
    own_ = std::move(own);
    shared_.reset();
}

int32_t TZDBBlobStorageStream::Read(void* buffer, int32_t count) {
    if (own_) return own_->Read(buffer, count);
    if (count < 1 || position_ >= SharedSize()) return 0;
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, SharedSize() - position_));
    std::memcpy(buffer, shared_->Data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int32_t TZDBBlobStorageStream::Write(const void* buffer, int32_t count) {
    // An empty write keeps the bytes shared instead of detaching.
    if (count < 1) return 0;
    if (!own_) Detach();
    return own_->Write(buffer, count);
}

int64_t TZDBBlobStorageStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (own_) return own_->Seek(offset, origin);
    const int64_t base = origin == TSeekOrigin::Beginning ? 0
                         : origin == TSeekOrigin::Current ? position_
                                                          : SharedSize();
    // The same limits as the memory stream the bytes would otherwise be in.
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // A target out of range returns -1 and leaves the position alone; a seek past the end is
    // allowed, and reads from there give 0.
    if (offset > kMax || offset < -kMax || base + offset < 0 || base + offset > kMax) return -1;
    position_ = base + offset;
    return position_;
}

void TZDBBlobStorageStream::SetSize(int64_t size) {
    if (!own_) {
        // Setting the current size is no change, so sharing goes on.
        if (size == SharedSize()) return;
        Detach();
    }
    own_->SetSize(size);
}

int64_t TZDBBlobStorageStream::GetSize() {
    return own_ ? own_->GetSize() : SharedSize();
}
