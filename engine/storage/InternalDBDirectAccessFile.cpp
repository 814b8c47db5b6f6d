/*
 * Stores a byte stream in a chain of pages of one page type, linked through each page header's
 * next-page field. A small header with the stored size sits at the start of the first page's data
 * area. Create allocates the chain under the system session. Open checks the header and walks the
 * chain into pages_, so later reads, writes and byte locks map a position to a page index and
 * offset without following the links again. Positional operations require an open file, which
 * CheckOpen enforces.
 */
#include "engine/storage/InternalDBDirectAccessFile.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/InternalFileHeader.h"
#include "engine/storage/PageChain.h"
#include "engine/storage/PageGuard.h"
#include "engine/storage/PageHeader.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int32_t HeaderSize = TZDBInternalFileHeader::Size;
constexpr int32_t PageHeaderSize = TZDBPageHeader::Size;

} // namespace

TZDBInternalDBDirectAccessFile::TZDBInternalDBDirectAccessFile(TZDBDiskPageManager& pageManager,
                                                               uint16_t pageType)
    : pageManager_(pageManager), pageType_(pageType) {}

// These are the bytes per page left after the page header. The stream's header and data are laid
// out across these areas.
int32_t TZDBInternalDBDirectAccessFile::DataSize() const {
    return pageManager_.PageSize() - PageHeaderSize;
}

void TZDBInternalDBDirectAccessFile::CheckOpen(const char* operation) const {
    if (!IsOpen())
        throw EZDBException(20156, "Cannot perform this operation (%s) on closed internal file",
                            {operation});
}

void TZDBInternalDBDirectAccessFile::Create(int32_t size) {
    if (IsOpen())
        throw EZDBException(20157,
                            "Cannot create Internal file. File already exists. StartPageNo=%d",
                            {startPage_});
    if (size < 0) throw EZDBException(30458, "Invalid internal file size = %d", {size});
    const int32_t count = ZDBInternalFilePageCount(size, DataSize());
    std::vector<int32_t> pages;
    {
        const int32_t session = TZDBPageManager::SystemSession;
        // Every page is added under the system session and written unenciphered. The guards end
        // with this block, before the open state is set.
        TZDBPageGuard page = TZDBPageGuard::Add(pageManager_, session, pageType_);
        page->EncipherOnWrite = false;
        // The file header goes at the start of the first page's data area.
        TZDBInternalFileHeader{HeaderSize, size, 0, 0}.Store(page->Data());
        pages.push_back(page->PageNo);
        for (int32_t i = 1; i < count; ++i) {
            TZDBPageGuard next = TZDBPageGuard::Add(pageManager_, session, pageType_);
            next->EncipherOnWrite = false;
            // Each page is linked to its successor before its own guard is replaced by the
            // successor's.
            page->PageHeader().SetNextPage(next->PageNo);
            pages.push_back(next->PageNo);
            page = std::move(next);
        }
    }
    startPage_ = pages.front();
    size_ = size;
    // A single-page file can address its whole data area minus the header, which can exceed
    // `size`. A longer chain is limited to `size`.
    usableSize_ = count == 1 ? DataSize() - HeaderSize : size;
    pages_ = std::move(pages);
}

// Only the page header is read. A wrong page type throws, and the returned next page is -1 at the
// end of the chain.
int32_t TZDBInternalDBDirectAccessFile::ReadNextPage(int32_t pageNo) {
    uint8_t bytes[PageHeaderSize];
    pageManager_.ReadPageBytes(bytes, pageNo, PageHeaderSize, 0);
    const TZDBPageHeader header(bytes);
    if (header.PageType() != pageType_)
        throw EZDBException(20155, "Invalid PageType found: %d but wanted: %d",
                            {header.PageType(), pageType_});
    return header.NextPage();
}

void TZDBInternalDBDirectAccessFile::Open(int32_t startPage) {
    // Closing first means a failed open leaves the object closed rather than half-open.
    Close();
    if (startPage < 0) TZDBPageChain::Broken(startPage, startPage);
    int32_t next = ReadNextPage(startPage);
    uint8_t bytes[HeaderSize];
    pageManager_.ReadPageBytes(bytes, startPage, HeaderSize, PageHeaderSize);
    TZDBInternalFileHeader header;
    header.Load(bytes);
    header.Check(startPage);
    // The chain is followed only as far as the stored size needs. Links after that page are not
    // read.
    const int32_t count = ZDBInternalFilePageCount(header.StoredSize, DataSize());
    std::vector<int32_t> pages{startPage};
    TZDBPageChain chain(startPage, count);
    // Whether the file counts as single-page depends on the start page having no successor, as in
    // Create.
    const bool single = next == -1;
    while (static_cast<int32_t>(pages.size()) < count) {
        // A chain that ends before `count` pages is reported as broken at the last page reached.
        if (next == -1) TZDBPageChain::Broken(startPage, pages.back());
        pages.push_back(chain.Step(next));
        next = ReadNextPage(pages.back());
    }
    startPage_ = startPage;
    size_ = header.StoredSize;
    usableSize_ = single ? DataSize() - HeaderSize : header.StoredSize;
    pages_ = std::move(pages);
}

void TZDBInternalDBDirectAccessFile::Close() {
    startPage_ = -1;
    size_ = usableSize_ = 0;
    pages_.clear();
}

// -1 means the chain of the file that is open now. With an explicit start page, this object is
// still closed afterwards.
void TZDBInternalDBDirectAccessFile::Delete(int32_t startPage) {
    if (startPage == -1) {
        CheckOpen("Delete");
        startPage = startPage_;
    }
    // The whole chain is read before the first page is given up.
    std::vector<int32_t> pages{startPage};
    TZDBPageChain chain(startPage);
    // Unlike Open, this follows links until -1, not only as far as the stored size.
    for (int32_t next = ReadNextPage(startPage); next != -1; next = ReadNextPage(pages.back()))
        pages.push_back(chain.Step(next));
    for (int32_t pageNo : pages)
        pageManager_.RemovePage(TZDBPageManager::SystemSession, pageNo);
    Close();
}

// The size is reread from the page rather than taken from size_.
int32_t TZDBInternalDBDirectAccessFile::GetSize() {
    CheckOpen("GetSize");
    uint8_t bytes[HeaderSize];
    pageManager_.ReadPageBytes(bytes, startPage_, HeaderSize, PageHeaderSize);
    TZDBInternalFileHeader header;
    header.Load(bytes);
    header.Check(startPage_);
    return header.StoredSize;
}

TZDBInternalDBDirectAccessFile::TPosition
TZDBInternalDBDirectAccessFile::Locate(int32_t position, int64_t limit) const {
    // Seeks may land exactly at the end, because the limit is usableSize_. Single bytes must lie
    // before it, because LocateByte passes usableSize_ - 1.
    if (position < 0 || position > limit)
        throw EZDBException(20159, "Seek position bigger then file size. FileSize=%d. Position=%d",
                            {usableSize_, position});
    // Positions count from just after the header across the concatenated data areas. With DataSize
    // 4000, position 4000 - HeaderSize gives index 1 at offset PageHeaderSize. The index is
    // clamped to pages_.size(), so the loops below then do nothing.
    const int64_t inChain = static_cast<int64_t>(position) + HeaderSize;
    return {static_cast<size_t>(
                std::min<int64_t>(inChain / DataSize(), static_cast<int64_t>(pages_.size()))),
            static_cast<int32_t>(PageHeaderSize + inChain % DataSize())};
}

TZDBInternalDBDirectAccessFile::TPosition
TZDBInternalDBDirectAccessFile::LocateByte(int32_t position) const {
    return Locate(position, static_cast<int64_t>(usableSize_) - 1);
}

int32_t TZDBInternalDBDirectAccessFile::DirectReadBuffer(void* buffer, int32_t count,
                                                         int32_t position) {
    CheckOpen("DirectReadBuffer");
    const TPosition at = Locate(position, usableSize_);
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    // The first page is copied from the located offset and later pages from PageHeaderSize. The
    // loop stops at `count` or at the end of the chain, so fewer bytes than asked may be returned.
    for (size_t i = at.Index, offset = at.Offset; done < count && i < pages_.size();
         ++i, offset = PageHeaderSize) {
        // This rereads the page header only to check the page type. The next page it returns is
        // not used.
        ReadNextPage(pages_[i]);
        const int32_t part =
            std::min(pageManager_.PageSize() - static_cast<int32_t>(offset), count - done);
        pageManager_.ReadPageBytes(out + done, pages_[i], part, static_cast<int32_t>(offset));
        done += part;
    }
    return done;
}

void TZDBInternalDBDirectAccessFile::DirectWriteBuffer(const void* buffer, int32_t count,
                                                       int32_t position) {
    CheckOpen("DirectWriteBuffer");
    // Writes are bounded by size_, not usableSize_. A single-page file accepts seeks past size_
    // but no writes there.
    if (count < 0 || static_cast<int64_t>(position) + count > size_)
        throw EZDBException(20158,
                            "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d",
                            {size_, position, count});
    const TPosition at = Locate(position, usableSize_);
    const auto* in = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    for (size_t i = at.Index, offset = at.Offset; done < count && i < pages_.size();
         ++i, offset = PageHeaderSize) {
        ReadNextPage(pages_[i]);
        const int32_t part =
            std::min(pageManager_.PageSize() - static_cast<int32_t>(offset), count - done);
        pageManager_.WritePageBytes(in + done, pages_[i], part, static_cast<int32_t>(offset));
        done += part;
    }
}

bool TZDBInternalDBDirectAccessFile::LockFile() {
    CheckOpen("LockFile");
    // The whole-file lock is byte 0 of the first page. That offset lies in the page header, so it
    // never coincides with a byte lock, whose offsets start at PageHeaderSize.
    return pageManager_.LockPageByte(startPage_, 0);
}

bool TZDBInternalDBDirectAccessFile::UnlockFile() {
    CheckOpen("UnlockFile");
    return pageManager_.UnlockPageByte(startPage_, 0);
}

bool TZDBInternalDBDirectAccessFile::LockByte(int32_t position) {
    CheckOpen("LockByte");
    const TPosition at = LocateByte(position);
    return pageManager_.LockPageByte(pages_[at.Index], at.Offset);
}

bool TZDBInternalDBDirectAccessFile::UnlockByte(int32_t position) {
    CheckOpen("UnlockByte");
    const TPosition at = LocateByte(position);
    return pageManager_.UnlockPageByte(pages_[at.Index], at.Offset);
}

bool TZDBInternalDBDirectAccessFile::IsByteLocked(int32_t position) {
    CheckOpen("IsByteLocked");
    const TPosition at = LocateByte(position);
    return pageManager_.IsPageByteLocked(pages_[at.Index], at.Offset);
}

bool TZDBInternalDBDirectAccessFile::IsRegionLocked(int32_t position, int32_t count) {
    CheckOpen("IsRegionLocked");
    // An empty or negative count is never locked.
    if (count <= 0) return false;
    const TPosition first = LocateByte(position);
    // The end is clamped so that position + count cannot overflow int32. It must still fall before
    // usableSize_, or LocateByte throws.
    const TPosition last = LocateByte(static_cast<int32_t>(std::min<int64_t>(
        static_cast<int64_t>(position) + count - 1, std::numeric_limits<int32_t>::max())));
    // When the region lies within one page, a single check covers all of it.
    if (first.Index == last.Index)
        return pageManager_.IsPageRegionLocked(pages_[first.Index], first.Offset, count);
    // Page by page: from the region's start to the end of each page, the last page up to and
    // including the region's last byte.
    for (size_t i = first.Index; i <= last.Index; ++i) {
        const int32_t from = i == first.Index ? first.Offset : PageHeaderSize;
        const int32_t to = i == last.Index ? last.Offset + 1 : pageManager_.PageSize();
        // The first locked part found answers true without checking the remaining pages.
        if (pageManager_.IsPageRegionLocked(pages_[i], from, to - from)) return true;
    }
    return false;
}
