/*
 * Manages the buffer behind one page: a zero-filled buffer with an initial header, a reserved
 * buffer that a read will overwrite, an external buffer, or a larger owned copy. owned_ is set
 * only while the page owns its buffer, and buffer_ and bufferSize_ always describe the buffer in
 * use. Reset clears the bookkeeping so the manager can reuse the page with its buffer.
 */
#include "engine/storage/Page.h"

#include "engine/base/ZDBException.h"

#include <algorithm>
#include <cstring>

TZDBPage::TZDBPage(TZDBPageManager* manager, int32_t pageSize, int32_t headerSize)
    : Manager(manager), pageSize_(pageSize), headerSize_(headerSize) {}

void TZDBPage::AllocateBuffer() {
    // An owned buffer is reused only if it is exactly the page size, so an attached buffer or one
    // grown by Resize is replaced.
    if (owned_ != nullptr && bufferSize_ == pageSize_) {
        std::memset(buffer_, 0, static_cast<size_t>(pageSize_));
        InitHeader();
        return;
    }
    owned_ = std::make_unique<TZDBMemoryBuffer>(pageSize_, true);
    buffer_ = owned_->Data();
    bufferSize_ = pageSize_;
    InitHeader();
}

void TZDBPage::ReserveBuffer() {
    if (owned_ != nullptr && bufferSize_ == pageSize_) return;
    owned_ = std::make_unique<TZDBMemoryBuffer>(pageSize_);
    buffer_ = owned_->Data();
    bufferSize_ = pageSize_;
}

void TZDBPage::FreeBuffer() {
    owned_.reset();
    buffer_ = nullptr;
    bufferSize_ = 0;
}

void TZDBPage::InitHeader() {
    if (headerSize_ > 0 && buffer_ != nullptr) PageHeader().Init();
}

void TZDBPage::AttachBuffer(uint8_t* buffer) {
    owned_.reset();
    buffer_ = buffer;
    bufferSize_ = pageSize_;
}

void TZDBPage::Resize(int32_t newSize) {
    if (buffer_ == nullptr) throw EZDBException("Invalid page buffer. Buffer is Nil", 20038);
    if (newSize < pageSize_) throw EZDBException("Invalid page modification", 20039);
    auto grown = std::make_unique<TZDBMemoryBuffer>(newSize, true);
    // A page already grown larger can be resized smaller, but not below the page size: 8192 bytes
    // resized to 6000 copies only the first 6000.
    std::memcpy(grown->Data(), buffer_, static_cast<size_t>(std::min(bufferSize_, newSize)));
    owned_ = std::move(grown);
    buffer_ = owned_->Data();
    bufferSize_ = newSize;
}

TZDBSessionStamp& TZDBPage::SessionStamp(int32_t session) {
    // Session -2 maps to index 0, and session 3 maps to index 5, which grows the array to 6
    // entries.
    const size_t index = static_cast<size_t>(session + 2);
    if (index >= SessionStamps.size()) SessionStamps.resize(index + 1);
    return SessionStamps[index];
}

void TZDBPage::Reset() {
    PageNo = -1;
    Dirty = false;
    UseCount = 0;
    List = nullptr;
    SessionID = -1;
    LoadedFromDisk = false;
    ReadAhead = false;
    EncipherOnWrite = true;
    SessionStamps.clear();
}
