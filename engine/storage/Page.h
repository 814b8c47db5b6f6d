#pragma once
// TZDBPage: one page in memory, owned by the page list it sits in (the shared cache or one
// session's dirty list). Its bookkeeping fields are kept by TZDBPageManager; callers only use the
// buffer between a GetPage/AddPage and the matching PutPage.
#include "engine/base/ZDBMemoryManager.h"
#include "engine/storage/PageHeader.h"

#include <cstdint>
#include <memory>
#include <vector>

class TZDBPageManager;
class TZDBSortedPageList;

// The table stamp under which a cached page was last validated for one session (multi-user).
struct TZDBSessionStamp {
    int32_t Stamp = 0;
    bool Valid = false;
};

class TZDBPage {
public:
    // headerSize is 40 for disk pages and 0 for memory and temporary pages.
    TZDBPage(TZDBPageManager* manager, int32_t pageSize, int32_t headerSize);
    TZDBPage(const TZDBPage&) = delete;
    TZDBPage& operator=(const TZDBPage&) = delete;

    uint8_t* Buffer() const { return buffer_; }
    uint8_t* Header() const { return buffer_; }
    uint8_t* Data() const { return buffer_ + headerSize_; }
    int32_t PageSize() const { return pageSize_; }
    int32_t HeaderSize() const { return headerSize_; }
    int32_t DataSize() const { return pageSize_ - headerSize_; }
    bool OwnsBuffer() const { return owned_ != nullptr; }
    // Header fields; only for pages with a header.
    TZDBPageHeader PageHeader() const { return TZDBPageHeader(buffer_); }

    // A zero-filled buffer of the page size with the initial header (an owned buffer of that size
    // is reused).
    void AllocateBuffer();
    // A buffer of the page size whose contents are about to be overwritten whole (by a read):
    // an owned one is kept as it is, a new one is not zero-filled.
    void ReserveBuffer();
    void FreeBuffer();
    void InitHeader();
    // Uses a buffer kept by someone else (at least the page size); the page does not free it.
    void AttachBuffer(uint8_t* buffer);
    // Grows the buffer to newSize (>= page size); the page owns the buffer afterwards.
    void Resize(int32_t newSize);

    // Back to the state of a new page, keeping the buffer, for reuse by the page manager.
    void Reset();

    // The stamp entry of a session (id >= -2), growing the array with invalid entries.
    TZDBSessionStamp& SessionStamp(int32_t session);

    TZDBPageManager* Manager;
    int32_t PageNo = -1;
    bool Dirty = false;
    int32_t UseCount = 0;
    TZDBSortedPageList* List = nullptr;
    int32_t SessionID = -1;
    bool LoadedFromDisk = false;
    // Read into the cache ahead of being asked for: its type is checked when it first is.
    bool ReadAhead = false;
    bool EncipherOnWrite = true;
    std::vector<TZDBSessionStamp> SessionStamps;

private:
    friend class TZDBSortedPageList;
    // The list holding the page, and its neighbours in that list's age order.
    const TZDBSortedPageList* heldBy_ = nullptr;
    TZDBPage* older_ = nullptr;
    TZDBPage* newer_ = nullptr;

    int32_t pageSize_;
    int32_t headerSize_;
    // A buffer of the engine memory manager, or null when the buffer is someone else's.
    std::unique_ptr<TZDBMemoryBuffer> owned_;
    uint8_t* buffer_ = nullptr;
    int32_t bufferSize_ = 0;
};
