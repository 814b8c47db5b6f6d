/*
 * Keeps every page as an in-process buffer indexed by page number, with TZDBPageNumbers recording
 * which numbers are taken. Reading and writing copy whole pages between the caller's page object
 * and the stored buffer, checking first that the number is in use. Removing a page only releases
 * its number; the buffer is kept and cleared when the number is taken again. SaveToStream writes a
 * 20-byte header, the number bitmap and one page block for every slot of the capacity, and
 * LoadFromStream reads the same layout into an empty manager after checking it for consistency.
 */
#include "engine/storage/MemoryPageManager.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBStream.h"
#include "engine/base/ZDBStreamBlocks.h"
#include "engine/storage/Page.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t ReadCode = 10418;
constexpr int32_t WriteCode = 10417;
// Capacity, highest page, growth step, page size, reserved, pages in use.
constexpr int32_t StreamHeaderSize = 20;

[[noreturn]] void NotReleased(int32_t code) {
    throw EZDBException("Not released page is allocated", code);
}

[[noreturn]] void InvalidData(const std::string& what) {
    throw EZDBException(10419, "Invalid memory page manager data: %s", {what});
}

} // namespace

TZDBMemoryPageManager::TZDBMemoryPageManager() : TZDBPageManager(MemoryPageSize, 0) {}

void TZDBMemoryPageManager::AddPageNumbered(TZDBPage& page, int32_t pageNo) {
    // A number that is still taken fails with 20037 before anything changes.
    if (!numbers_.Take(pageNo)) NotReleased(20037);
    // Growth is by GrowthStep at once, or straight to pageNo + 1 when that is further.
    if (pageNo >= Capacity()) {
        const int32_t capacity = std::max(Capacity() + GrowthStep, pageNo + 1);
        buffers_.resize(static_cast<size_t>(capacity));
    }
    // A reused buffer is cleared too: another session reading the number before the page is
    // first written must not see the bytes of the page freed before.
    if (buffers_[pageNo] == nullptr)
        buffers_[pageNo] = std::make_unique<TZDBMemoryBuffer>(MemoryPageSize, true);
    else
        std::memset(buffers_[pageNo]->Data(), 0, MemoryPageSize);
    page.PageNo = pageNo;
    page.AllocateBuffer();
    highestPage_ = std::max(highestPage_, pageNo);
}

void TZDBMemoryPageManager::InternalAddPage(TZDBPage& page) {
    AddPageNumbered(page, numbers_.NextFree());
}

void TZDBMemoryPageManager::InternalRemovePage(int32_t pageNo) {
    numbers_.Release(pageNo);
}

// The caller supplies the error code, so reads (10392) and writes (10393) of a released number can
// be told apart.
uint8_t* TZDBMemoryPageManager::BufferOf(int32_t pageNo, int32_t code) const {
    if (!InUse(pageNo)) NotReleased(code);
    return buffers_[pageNo]->Data();
}

void TZDBMemoryPageManager::InternalReadPage(TZDBPage& page) {
    const uint8_t* stored = BufferOf(page.PageNo, 10392);
    page.ReserveBuffer();
    std::memcpy(page.Buffer(), stored, MemoryPageSize);
}

void TZDBMemoryPageManager::InternalWritePage(TZDBPage& page) {
    std::memcpy(BufferOf(page.PageNo, 10393), page.Buffer(), MemoryPageSize);
}

void TZDBMemoryPageManager::SaveToStream(TZDBStream& stream) {
    uint8_t header[StreamHeaderSize];
    zdb::StoreLE<int32_t>(header, Capacity());
    zdb::StoreLE<int32_t>(header + 4, highestPage_);
    zdb::StoreLE<int32_t>(header + 8, GrowthStep);
    zdb::StoreLE<int16_t>(header + 12, static_cast<int16_t>(MemoryPageSize));
    zdb::StoreLE<int16_t>(header + 14, 0);
    zdb::StoreLE<int32_t>(header + 16, PagesInUse());
    WriteBlock(header, StreamHeaderSize, stream, WriteCode);
    // One bit per page of the capacity.
    numbers_.Reserve(Capacity());
    numbers_.SaveToStream(stream);
    static const uint8_t zeros[MemoryPageSize] = {};
    // Slots never allocated are written as zero pages, so the stream always holds capacity × page
    // size bytes of pages.
    for (const auto& buffer : buffers_)
        WriteBlock(buffer ? buffer->Data() : zeros, MemoryPageSize, stream, WriteCode);
}

void TZDBMemoryPageManager::LoadFromStream(TZDBStream& stream) {
    if (GetPageCount() > 0 || Capacity() > 0) InvalidData("the manager holds pages already");
    uint8_t header[StreamHeaderSize];
    ReadBlock(header, StreamHeaderSize, stream, ReadCode);
    const int32_t capacity = zdb::LoadLE<int32_t>(header);
    const int32_t highest = zdb::LoadLE<int32_t>(header + 4);
    const int32_t pageSize = zdb::LoadLE<int16_t>(header + 12);
    const int32_t inUse = zdb::LoadLE<int32_t>(header + 16);
    const int64_t left = stream.GetSize() - stream.GetPosition();
    if (pageSize != MemoryPageSize) InvalidData("page size " + std::to_string(pageSize));
    // The page bytes must fit in what is left of the stream, so a damaged capacity cannot cause a
    // huge allocation.
    if (capacity < 0 || int64_t{capacity} * MemoryPageSize > left)
        InvalidData("page capacity " + std::to_string(capacity));
    // -1 is allowed for a manager with no pages.
    if (highest < -1 || highest >= capacity) InvalidData("highest page " + std::to_string(highest));
    TZDBPageNumbers numbers;
    numbers.LoadFromStream(stream);
    if (numbers.Count() != capacity || numbers.InUseCount() != inUse || numbers.Highest() > highest)
        InvalidData("pages in use");
    // Everything is built in locals and moved in only after every read succeeded, so a failed load
    // leaves the manager as it was.
    std::vector<std::unique_ptr<TZDBMemoryBuffer>> buffers(static_cast<size_t>(capacity));
    for (auto& buffer : buffers) {
        buffer = std::make_unique<TZDBMemoryBuffer>(MemoryPageSize);
        ReadBlock(buffer->Data(), MemoryPageSize, stream, ReadCode);
    }
    buffers_ = std::move(buffers);
    numbers_ = std::move(numbers);
    highestPage_ = highest;
}
