#include "engine/tables/LargeBlob.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/tables/BlobPage.h"

#include <algorithm>
#include <cstring>
#include <limits>

TZDBLargeBlob::TZDBLargeBlob(TZDBPageManager& pages, int32_t session, int32_t ownerID,
                             int32_t nativeCode)
    : pages_(pages), session_(session), ownerID_(ownerID), nativeCode_(nativeCode),
      dataSize_(pages.PageSize() - pages.HeaderSize()) {}

void TZDBLargeBlob::Damaged() const {
    throw EZDBException("Cannot read BLOB field value", nativeCode_);
}

int64_t TZDBLargeBlob::DataPagesFor(int64_t storedSize, int32_t dataSize) {
    const int64_t rest = storedSize - (dataSize - DataOffset);
    return rest <= 0 ? 1 : 1 + (rest + dataSize - 1) / dataSize;
}

bool TZDBLargeBlob::LooksLarge(const uint8_t* data, int32_t dataSize) {
    const THead head = ReadHead(data);
    const int64_t entries = head.Entries;
    return (entries - 2) * dataSize < head.StoredSize && head.StoredSize < entries * dataSize;
}

namespace {

TZDBPageGuard AddBlobPage(TZDBPageManager& pages, int32_t session, int32_t ownerID) {
    TZDBPageGuard page = TZDBPageGuard::Add(pages, session, ptTableBlob);
    page->PageHeader().SetOwnerObjectId(ownerID);
    return page;
}

} // namespace

int32_t TZDBLargeBlob::Store(const TZDBBlobValue& value) {
    const int64_t size = value.StoredSize();
    const uint8_t* bytes = value.Bytes();
    TZDBPageGuard first = AddBlobPage(pages_, session_, ownerID_);
    uint8_t* header = first->Data();
    zdb::StoreLE(header + 2, value.BlockCount);
    zdb::StoreLE(header + 6, size);
    zdb::StoreLE(header + 14, value.UncompressedSize);

    std::vector<int32_t> dataPages{first->PageNo};
    int64_t done = std::min<int64_t>(size, dataSize_ - DataOffset);
    if (done > 0) std::memcpy(header + DataOffset, bytes, static_cast<size_t>(done));
    // The page the data ends in and the bytes used there.
    TZDBPageGuard lastHolder;
    TZDBPage* last = first.Page();
    int32_t used = DataOffset + static_cast<int32_t>(done);
    while (done < size) {
        TZDBPageGuard page = AddBlobPage(pages_, session_, ownerID_);
        const int64_t chunk = std::min<int64_t>(size - done, dataSize_);
        std::memcpy(page->Data(), bytes + done, static_cast<size_t>(chunk));
        done += chunk;
        dataPages.push_back(page->PageNo);
        lastHolder = std::move(page);
        last = lastHolder.Page();
        used = static_cast<int32_t>(chunk);
    }

    TZDBPageGuard listHolder;
    TZDBPage* listPage = last;
    int32_t listOffset = used;
    if (dataSize_ - used < 4) {
        listHolder = AddBlobPage(pages_, session_, ownerID_);
        listPage = listHolder.Page();
        listOffset = 0;
    }
    zdb::StoreLE(header + LocatorOffset, listPage->PageNo);
    zdb::StoreLE(header + LocatorOffset + 4, static_cast<uint16_t>(listOffset));
    zdb::StoreLE(header + LocatorOffset + 6, static_cast<int32_t>(dataPages.size()));
    WriteList(dataPages, listPage, listOffset);
    return first->PageNo;
}

void TZDBLargeBlob::WriteList(const std::vector<int32_t>& dataPages, TZDBPage* page,
                              int32_t offset) {
    TZDBPageGuard holder;
    size_t i = 0;
    for (;;) {
        for (; i < dataPages.size() && dataSize_ - offset >= 4; offset += 4, ++i)
            zdb::StoreLE(page->Data() + offset, dataPages[i]);
        if (i == dataPages.size()) return;
        TZDBPageGuard next = AddBlobPage(pages_, session_, ownerID_);
        page->PageHeader().SetNextPage(next->PageNo);
        holder = std::move(next);
        page = holder.Page();
        offset = 0;
    }
}

void TZDBLargeBlob::CheckPageNo(int32_t pageNo) const {
    if (pageNo < 1) Damaged();
}

TZDBLargeBlob::THead TZDBLargeBlob::ReadHead(const uint8_t* data) {
    return {zdb::LoadLE<int32_t>(data + 2),
            zdb::LoadLE<int64_t>(data + 6),
            zdb::LoadLE<int64_t>(data + 14),
            zdb::LoadLE<int32_t>(data + LocatorOffset),
            zdb::LoadLE<uint16_t>(data + LocatorOffset + 4),
            zdb::LoadLE<int32_t>(data + LocatorOffset + 6)};
}

bool TZDBLargeBlob::Consistent(const THead& head) const {
    return head.BlockCount >= 0 && head.StoredSize >= 0 && head.UncompressedSize >= 0 &&
           head.StoredSize <= std::numeric_limits<int32_t>::max() && head.ListOffset <= dataSize_ &&
           head.Entries == DataPagesFor(head.StoredSize, dataSize_);
}

int64_t TZDBLargeBlob::THead::ListSpan(int32_t firstPage) const {
    const int64_t span = int64_t{ListPage} - firstPage;
    return span == Entries - 1 || span == Entries ? span : -1;
}

TZDBLargeBlob::TLayout TZDBLargeBlob::ReadLayout(int32_t firstPage) {
    CheckPageNo(firstPage);
    const THead head =
        ReadHead(PeekBlobPage(pages_, session_, firstPage, nativeCode_) + pages_.HeaderSize());
    if (!Consistent(head)) Damaged();
    TLayout layout;
    layout.BlockCount = head.BlockCount;
    layout.StoredSize = head.StoredSize;
    layout.UncompressedSize = head.UncompressedSize;
    // A value is written to consecutive new pages, its list last, and mostly stays there: when
    // the list starts where that puts it, the rest of the value is read with one call. Only a
    // hint; every page is still checked when it is asked for. Pages read in place gain nothing
    // from it.
    const int64_t listSpan = head.ListSpan(firstPage);
    if (!pages_.ReadsInPlace() && listSpan > 0)
        pages_.ReadAhead(firstPage + 1, static_cast<int32_t>(listSpan));
    ReadList(layout, head.ListPage, head.ListOffset, head.Entries);

    // Pages are freed by this list: it must name each page once, the first page first, and
    // no list page may be a data page except where the list starts after the last data byte.
    // (A page beyond the end of the file fails when it is read.) Checked on one sorted copy of
    // all the numbers, the shared page counted once: a read allocates nothing more per page.
    if (layout.DataPages.front() != firstPage) Damaged();
    const bool shared = layout.ListPages.front() == layout.DataPages.back();
    std::vector<int32_t> all(layout.DataPages);
    all.insert(all.end(), layout.ListPages.begin() + (shared ? 1 : 0), layout.ListPages.end());
    std::sort(all.begin(), all.end());
    if (std::adjacent_find(all.begin(), all.end()) != all.end()) Damaged();
    return layout;
}

void TZDBLargeBlob::ReadList(TLayout& layout, int32_t listPage, int32_t offset, int32_t count) {
    int32_t remaining = count;
    while (remaining > 0) {
        // After the first, every list page holds at least one entry: the walk ends even on a
        // NextPage cycle, which the duplicate check then reports.
        if (layout.ListPages.size() > static_cast<size_t>(count)) Damaged();
        CheckPageNo(listPage);
        const uint8_t* page = PeekBlobPage(pages_, session_, listPage, nativeCode_);
        const uint8_t* data = page + pages_.HeaderSize();
        layout.ListPages.push_back(listPage);
        for (; remaining > 0 && dataSize_ - offset >= 4; offset += 4, --remaining) {
            const auto pageNo = zdb::LoadLE<int32_t>(data + offset);
            CheckPageNo(pageNo);
            layout.DataPages.push_back(pageNo);
        }
        listPage = PeekedHeader(page).NextPage();
        offset = 0;
    }
}

bool TZDBLargeBlob::LoadAsWritten(int32_t firstPage, TZDBBlobValue& value) {
    if (firstPage < 1) return false;
    thread_local std::vector<uint8_t> first;
    first.resize(static_cast<size_t>(dataSize_));
    const TZDBDataPiece firstPiece{0, dataSize_, first.data()};
    if (!pages_.ReadStoredData(session_, firstPage, &firstPiece, 1, ptTableBlob)) return false;
    const THead head = ReadHead(first.data());
    // As Store leaves it: data pages one after another from the first, the list in one page
    // right after the data. Anything else (or damage) is for the page by page read to judge.
    const int64_t storedSize = head.StoredSize;
    const int64_t listSpan = head.ListSpan(firstPage);
    const int64_t listFrom = listSpan * dataSize_ + head.ListOffset;
    const int64_t listSize = 4 * int64_t{head.Entries};
    if (!Consistent(head) || storedSize == 0 || listSpan < 0 ||
        head.ListOffset + listSize > dataSize_ || listFrom < DataOffset + storedSize)
        return false;

    value.BlockCount = head.BlockCount;
    value.UncompressedSize = head.UncompressedSize;
    value.Data = TZDBBlobValue::NewBytes(static_cast<int32_t>(storedSize));
    uint8_t* bytes = value.Data->Data();
    const int64_t inFirst = std::min<int64_t>(storedSize, dataSize_ - DataOffset);
    std::memcpy(bytes, first.data() + DataOffset, static_cast<size_t>(inFirst));
    thread_local std::vector<uint8_t> list;
    list.resize(static_cast<size_t>(listSize));
    if (listSpan == 0) {
        std::memcpy(list.data(), first.data() + head.ListOffset, static_cast<size_t>(listSize));
    } else {
        // The rest of the data and the list with one read, counted from the second page.
        TZDBDataPiece rest[2];
        size_t pieces = 0;
        if (inFirst < storedSize) rest[pieces++] = {0, storedSize - inFirst, bytes + inFirst};
        rest[pieces++] = {listFrom - dataSize_, listSize, list.data()};
        if (!pages_.ReadStoredData(session_, firstPage + 1, rest, pieces, ptTableBlob))
            return false;
    }
    for (int32_t i = 0; i < head.Entries; ++i)
        if (zdb::LoadLE<int32_t>(list.data() + 4 * i) != firstPage + i) return false;
    return true;
}

TZDBBlobValue TZDBLargeBlob::Load(int32_t firstPage) {
    {
        TZDBBlobValue value;
        if (LoadAsWritten(firstPage, value)) return value;
    }
    const TLayout layout = ReadLayout(firstPage);
    TZDBBlobValue value;
    value.BlockCount = layout.BlockCount;
    value.UncompressedSize = layout.UncompressedSize;
    if (layout.StoredSize == 0) return value;
    value.Data = TZDBBlobValue::NewBytes(static_cast<int32_t>(layout.StoredSize));
    int64_t done = 0;
    for (size_t i = 0; i < layout.DataPages.size(); ++i) {
        const int32_t start = i == 0 ? DataOffset : 0;
        const int64_t chunk = std::min<int64_t>(layout.StoredSize - done, dataSize_ - start);
        // Straight from the stored page (in place when the file is mapped) into the value.
        const uint8_t* data =
            PeekBlobPage(pages_, session_, layout.DataPages[i], nativeCode_) + pages_.HeaderSize();
        std::memcpy(value.Data->Data() + done, data + start, static_cast<size_t>(chunk));
        done += chunk;
    }
    return value;
}

TZDBBlobDescriptor TZDBLargeBlob::LoadDescriptor(int32_t firstPage) {
    CheckPageNo(firstPage);
    const uint8_t* data =
        PeekBlobPage(pages_, session_, firstPage, nativeCode_) + pages_.HeaderSize();
    const THead head = ReadHead(data);
    if (!Consistent(head)) Damaged();
    const int64_t firstBytes = std::min<int64_t>(head.StoredSize, dataSize_ - DataOffset);
    return {head.BlockCount, head.StoredSize, head.UncompressedSize,
            TZDBBlobDescriptor::FirstCrc(data + DataOffset, firstBytes)};
}

std::vector<int32_t> TZDBLargeBlob::PagesOf(int32_t firstPage) {
    const TLayout layout = ReadLayout(firstPage);
    std::vector<int32_t> pages = layout.DataPages;
    for (int32_t listPage : layout.ListPages)
        if (listPage != layout.DataPages.back()) pages.push_back(listPage);
    return pages;
}

void TZDBLargeBlob::Delete(int32_t firstPage) {
    const TLayout layout = ReadLayout(firstPage);
    // Each page is checked to be a BLOB page before any is freed: a damaged list must not free
    // pages of other structures.
    for (size_t i = 1; i < layout.DataPages.size(); ++i)
        PeekBlobPage(pages_, session_, layout.DataPages[i], nativeCode_);
    for (int32_t pageNo : layout.DataPages)
        pages_.RemovePage(session_, pageNo);
    for (size_t i = 0; i < layout.ListPages.size(); ++i) {
        if (i == 0 && layout.ListPages[0] == layout.DataPages.back()) continue;
        pages_.RemovePage(session_, layout.ListPages[i]);
    }
}
