/*
 * Reads and writes a whole internal file through page guards taken under an engine session.
 * WriteFile may compress the content, SetSize then lengthens or shortens the chain to fit the
 * stored bytes and rewrites the header, and WriteStored copies the bytes across the pages after
 * the 10-byte header. Reading goes the other way: GetInfo loads and checks the header, ReadStored
 * walks the chain, checking it holds the stored size before allocating, and ReadContent
 * decompresses when an algorithm is recorded. The only state kept between calls is the start page;
 * the header on the first page is the one record of sizes.
 */
#include "engine/storage/InternalDBTransactedAccessFile.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryManager.h"
#include "engine/storage/Compression.h"
#include "engine/storage/InternalFileHeader.h"
#include "engine/storage/PageChain.h"
#include "engine/storage/PageGuard.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t HeaderSize = TZDBInternalFileHeader::Size;

// Raised when decompression reports failure or yields fewer bytes than the caller asked for.
[[noreturn]] void DecompressionFailed() {
    throw EZDBException("Table file decompression error. Probably table is corrupted", 20189);
}

} // namespace

TZDBInternalDBTransactedAccessFile::TZDBInternalDBTransactedAccessFile(TZDBPageManager& pageManager,
                                                                       uint16_t pageType)
    : pageManager_(pageManager), pageType_(pageType) {}

void TZDBInternalDBTransactedAccessFile::CheckOpen(const char* operation) const {
    if (!IsOpen())
        throw EZDBException(30389, "Cannot perform this operation (%s) on closed internal file",
                            {operation});
}

// Bytes a page holds after its page header; with a 4096-byte page and a 32-byte header, for
// instance, each chain page carries 4064 file bytes.
int32_t TZDBInternalDBTransactedAccessFile::DataSize() const {
    return pageManager_.PageSize() - pageManager_.HeaderSize();
}

// Every page this class touches comes through here with the file's page type.
TZDBPageGuard TZDBInternalDBTransactedAccessFile::GetPage(int32_t session, int32_t pageNo,
                                                          bool validate) {
    return TZDBPageGuard::Get(pageManager_, session, pageNo, validate, pageType_);
}

// The start page is listed without being read; each listed page is read only to learn its
// successor, so with maxCount pages collected the last one's link is never followed and a longer
// chain is not an error here.
std::vector<int32_t> TZDBInternalDBTransactedAccessFile::ChainPages(int32_t session,
                                                                    int32_t startPage,
                                                                    bool validate,
                                                                    int32_t maxCount) {
    TZDBPageChain chain(startPage, maxCount);
    std::vector<int32_t> pages{startPage};
    while (static_cast<int32_t>(pages.size()) < maxCount) {
        // The guard is a temporary, so each page is put back before the next one is taken.
        const int32_t next = GetPage(session, pages.back(), validate)->PageHeader().NextPage();
        if (next == -1) break;
        pages.push_back(chain.Step(next));
    }
    return pages;
}

// The new page gets a default header (length 10, both sizes 0, no algorithm), which is a valid
// empty file for GetInfo.
void TZDBInternalDBTransactedAccessFile::Create(int32_t session) {
    if (IsOpen())
        throw EZDBException(30383,
                            "Cannot create Internal file. File already exists. StartPageNo=%d",
                            {startPage_});
    TZDBPageGuard page = TZDBPageGuard::Add(pageManager_, session, pageType_);
    TZDBInternalFileHeader{}.Store(page->Data());
    startPage_ = page->PageNo;
}

// Nothing is read here; a bad start page shows up at the first GetInfo or chain walk.
void TZDBInternalDBTransactedAccessFile::Open(int32_t startPage) {
    if (startPage != -1) startPage_ = startPage;
}

void TZDBInternalDBTransactedAccessFile::Delete(int32_t session, int32_t startPage) {
    if (startPage == -1) {
        CheckOpen("Delete");
        startPage = startPage_;
    }
    // The whole chain is read before the first page is given up, so a damaged chain costs
    // nothing.
    const std::vector<int32_t> pages =
        ChainPages(session, startPage, true, std::numeric_limits<int32_t>::max());
    for (int32_t pageNo : pages)
        pageManager_.RemovePage(session, pageNo);
    // The object is closed even when an explicit start page of another chain was deleted.
    startPage_ = -1;
}

TZDBInternalFileInfo TZDBInternalDBTransactedAccessFile::GetInfo(int32_t session, bool validate) {
    CheckOpen("GetInfo");
    TZDBPageGuard page = GetPage(session, startPage_, validate);
    TZDBInternalFileHeader header;
    header.Load(page->Data());
    // Rejects a length other than 10 or a negative size before the sizes are used for page counts
    // or allocation.
    header.Check(startPage_);
    // Uncompressed content is stored as it is, so both sizes agree.
    if (header.Algorithm == 0 && header.StoredSize != header.UncompressedSize)
        throw EZDBException(30455, "Invalid internal file header. StartPageNo=%d", {startPage_});
    return {header.StoredSize, header.UncompressedSize, header.Algorithm, page->LoadedFromDisk};
}

int32_t TZDBInternalDBTransactedAccessFile::GetSize(int32_t session) {
    CheckOpen("GetSize");
    // Callers see the content size, not the possibly compressed stored size.
    return GetInfo(session, true).UncompressedSize;
}

void TZDBInternalDBTransactedAccessFile::SetSize(int32_t session, int32_t storedSize,
                                                 uint8_t algorithm, int32_t uncompressedSize) {
    CheckOpen("SetSize");
    if (storedSize < 0 || uncompressedSize < 0)
        throw EZDBException(30458, "Invalid internal file size = %d",
                            {std::min(storedSize, uncompressedSize)});
    const int32_t dataSize = DataSize();
    // The first page stays taken while the chain is reshaped so its header can be rewritten
    // afterwards.
    TZDBPageGuard first = GetPage(session, startPage_, true);
    TZDBInternalFileHeader header;
    header.Load(first->Data());
    // The header is not checked here; a negative stored size makes the old count equal the new
    // one, so the chain is left alone and only the header is rewritten. Example with 4064 data
    // bytes a page: old size 5000 needs (5000+10+4063)/4064 = 2 pages, new size 100 needs 1, so
    // RemoveTail(2, 1) runs.
    const int32_t oldCount =
        ZDBInternalFilePageCount(header.StoredSize < 0 ? storedSize : header.StoredSize, dataSize);
    const int32_t newCount = ZDBInternalFilePageCount(storedSize, dataSize);
    if (newCount > oldCount)
        AppendPages(session, oldCount, newCount);
    else if (newCount < oldCount)
        RemoveTail(session, oldCount, newCount);
    header = {HeaderSize, storedSize, uncompressedSize, algorithm};
    header.Store(first->Data());
    first->Dirty = true;
}

// The existing pages must number at least oldCount before anything is added; a shorter chain goes
// to TZDBPageChain::Broken with the last page reached.
void TZDBInternalDBTransactedAccessFile::AppendPages(int32_t session, int32_t oldCount,
                                                     int32_t newCount) {
    const std::vector<int32_t> pages = ChainPages(session, startPage_, true, oldCount);
    if (static_cast<int32_t>(pages.size()) < oldCount)
        TZDBPageChain::Broken(startPage_, pages.back()); // ends before its size says
    TZDBPageGuard tail = GetPage(session, pages.back(), true);
    // Each new page is linked from the current tail, which is marked dirty; from 1 to 3 pages, the
    // first page links to new page A and A to new page B.
    for (int32_t i = oldCount; i < newCount; ++i) {
        TZDBPageGuard added = TZDBPageGuard::Add(pageManager_, session, pageType_);
        tail->PageHeader().SetNextPage(added->PageNo);
        tail->Dirty = true;
        tail = std::move(added);
    }
}

// Pages past what the walk found are not removed; only the listed ones from newCount on are.
// newCount is at least 1 because the header alone needs a page, so pages[newCount - 1] exists once
// the length check passes.
void TZDBInternalDBTransactedAccessFile::RemoveTail(int32_t session, int32_t oldCount,
                                                    int32_t newCount) {
    const std::vector<int32_t> pages = ChainPages(session, startPage_, true, oldCount);
    if (static_cast<int32_t>(pages.size()) < newCount)
        TZDBPageChain::Broken(startPage_, pages.back());
    {
        TZDBPageGuard last = GetPage(session, pages[newCount - 1], true);
        last->PageHeader().SetNextPage(-1);
        last->Dirty = true;
    }
    for (size_t i = static_cast<size_t>(newCount); i < pages.size(); ++i)
        pageManager_.RemovePage(session, pages[i]);
}

// The chain is walked before anything is allocated for the stored size: a size from a damaged
// header costs no more memory than the pages that really hold the file.
std::vector<uint8_t>
TZDBInternalDBTransactedAccessFile::ReadStored(int32_t session, bool validate,
                                               const TZDBInternalFileInfo& info, int32_t readSize) {
    const int32_t dataSize = DataSize();
    const std::vector<int32_t> pages = ChainPages(
        session, startPage_, validate, ZDBInternalFilePageCount(info.StoredSize, dataSize));
    // Capacity of the pages actually found, minus the header; two pages of 4064 data bytes hold
    // 8118, so a stored size of 9000 is refused.
    const int64_t held = int64_t{dataSize} * static_cast<int64_t>(pages.size()) - HeaderSize;
    if (held < info.StoredSize)
        throw EZDBException(30388,
                            "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, "
                            "Count=%d",
                            {info.StoredSize, readSize, std::max<int64_t>(held, 0)});
    std::vector<uint8_t> bytes =
        ZDBAllocating([&] { return std::vector<uint8_t>(static_cast<size_t>(info.StoredSize)); });
    size_t done = 0;
    int32_t offset = HeaderSize;
    for (int32_t pageNo : pages) {
        TZDBPageGuard page = GetPage(session, pageNo, validate);
        // The first page starts after the header and later pages at 0; a 5000-byte file with 4064
        // data bytes a page takes 4054 bytes from the first page and 946 from the second.
        const size_t count = std::min(static_cast<size_t>(dataSize - offset), bytes.size() - done);
        if (count > 0) std::memcpy(bytes.data() + done, page->Data() + offset, count);
        done += count;
        offset = 0;
    }
    return bytes;
}

std::vector<uint8_t> TZDBInternalDBTransactedAccessFile::ReadContent(int32_t session, bool validate,
                                                                     int32_t size) {
    const TZDBInternalFileInfo info = GetInfo(session, validate);
    // Size is checked against the uncompressed size because the caller asks for content bytes.
    if (size < 0 || info.UncompressedSize < size)
        throw EZDBException(30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d",
                            {info.UncompressedSize, size});
    std::vector<uint8_t> stored = ReadStored(session, validate, info, size);
    // Uncompressed content is returned as stored; GetInfo has already made both sizes equal.
    if (info.Algorithm == 0) return stored;
    // The output grows with what the data decompresses to, up to the uncompressed size.
    std::vector<uint8_t> plain;
    if (!ZDBAllocating([&] {
            return DecompressBuffer(info.Algorithm, stored.data(), info.StoredSize,
                                    info.UncompressedSize, plain);
        }) ||
        plain.size() < static_cast<size_t>(size))
        DecompressionFailed();
    return plain;
}

void TZDBInternalDBTransactedAccessFile::ReadFile(int32_t session, void* buffer, bool validate,
                                                  int32_t size) {
    CheckOpen("ReadFile");
    const std::vector<uint8_t> content = ReadContent(session, validate, size);
    // A size of 0 leaves the buffer untouched.
    if (size > 0) std::memcpy(buffer, content.data(), static_cast<size_t>(size));
}

std::vector<uint8_t> TZDBInternalDBTransactedAccessFile::ReadAll(int32_t session, bool validate) {
    // Errors from a closed file name the operation ReadFile.
    CheckOpen("ReadFile");
    const int32_t size = GetInfo(session, validate).UncompressedSize;
    std::vector<uint8_t> content = ReadContent(session, validate, size);
    // ReadContent returns at least size bytes, so this can only trim decompressed output that is
    // longer.
    content.resize(static_cast<size_t>(size));
    return content;
}

void TZDBInternalDBTransactedAccessFile::WriteFile(int32_t session, const void* data, uint8_t level,
                                                   uint8_t algorithm, int32_t size) {
    CheckOpen("WriteFile");
    const auto* stored = static_cast<const uint8_t*>(data);
    int32_t storedSize = size;
    std::vector<uint8_t> packed;
    // Empty content has nothing to compress and is stored as it is.
    if (algorithm != 0 && size > 0) {
        // The packed length must fit an int32 because the header keeps it as one.
        if (!CompressBuffer(algorithm, level, stored, size, packed) ||
            packed.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            throw EZDBException("Table file compression error", 20187);
        stored = packed.data();
        storedSize = static_cast<int32_t>(packed.size());
    } else {
        algorithm = 0;
    }
    // The chain is shaped first; WriteStored only walks the pages the stored size needs and treats
    // a shorter chain as broken.
    SetSize(session, storedSize, algorithm, size);
    WriteStored(session, stored, storedSize);
}

// Every page of the needed chain is marked dirty, including the first page of an empty file where
// nothing is copied.
void TZDBInternalDBTransactedAccessFile::WriteStored(int32_t session, const uint8_t* bytes,
                                                     int32_t count) {
    const int32_t dataSize = DataSize();
    const int32_t needed = ZDBInternalFilePageCount(count, dataSize);
    const std::vector<int32_t> pages = ChainPages(session, startPage_, true, needed);
    if (static_cast<int32_t>(pages.size()) < needed)
        TZDBPageChain::Broken(startPage_, pages.back());
    int32_t done = 0;
    int32_t offset = HeaderSize;
    for (int32_t pageNo : pages) {
        TZDBPageGuard page = GetPage(session, pageNo, true);
        const int32_t part = std::min(dataSize - offset, count - done);
        if (part > 0) std::memcpy(page->Data() + offset, bytes + done, static_cast<size_t>(part));
        page->Dirty = true;
        done += part;
        offset = 0;
    }
}
