#pragma once
// TZDBLargeBlob: one BLOB value spread over pages of type 11 of its own. The first page's data
// area holds
//    0 22  a header shaped like a small entry (first 2 bytes unused): BlockCount at 2,
//          StoredSize at 6, UncompressedSize at 14
//   22 10  the page-list locator: first page of the list (int32), offset of the list in that
//          page (uint16), number of list entries (int32)
//   32     the value's first bytes
// and the value goes on from offset 0 of further pages. The page list names every data page in
// order (the first included); it follows the last data byte, or starts a new page when fewer
// than 4 bytes are left there, and goes on in new pages linked through the page header's
// NextPage.
//
// Every number read back is checked before use: the list must name exactly the pages the
// StoredSize needs, each a distinct page number above 0, the first being the first page; damage
// raises "Cannot read BLOB field value" with the caller's code.
#include "engine/tables/BlobLink.h"
#include "engine/tables/BlobValue.h"

#include <cstdint>
#include <vector>

class TZDBPage;
class TZDBPageManager;

class TZDBLargeBlob {
public:
    static constexpr int32_t LocatorOffset = 22;
    static constexpr int32_t DataOffset = 32;

    TZDBLargeBlob(TZDBPageManager& pages, int32_t session, int32_t ownerID, int32_t nativeCode);

    // Stores the value in new pages; returns its first page.
    int32_t Store(const TZDBBlobValue& value);
    TZDBBlobValue Load(int32_t firstPage);
    // The value's descriptor, from its first page alone.
    TZDBBlobDescriptor LoadDescriptor(int32_t firstPage);
    // Frees the data pages and the list pages.
    void Delete(int32_t firstPage);
    // Every page the value holds: its data pages in order, then the list pages that are not
    // also data pages (what a structural check claims for it).
    std::vector<int32_t> PagesOf(int32_t firstPage);

    // The data pages a value of storedSize bytes takes.
    static int64_t DataPagesFor(int64_t storedSize, int32_t dataSize);
    // Whether a first page's header and locator look like a large value's: with N list entries
    // and D the data size, (N - 2) x D < StoredSize < N x D.
    static bool LooksLarge(const uint8_t* data, int32_t dataSize);

private:
    struct TLayout {
        int32_t BlockCount = 0;
        int64_t StoredSize = 0;
        int64_t UncompressedSize = 0;
        std::vector<int32_t> DataPages;
        // The pages the list runs through, in order.
        std::vector<int32_t> ListPages;
    };

    // The value read with two calls straight from the stored pages (the first page, then the
    // rest of the data with the list; see TZDBPageManager::ReadStoredData), when it lies as
    // Store left it and its pages are not in memory: cheaper for a value read once than passing
    // each page through the cache or a mapping. False when it does not, or a read or check fails:
    // Load then reads page by page, which reports any damage.
    bool LoadAsWritten(int32_t firstPage, TZDBBlobValue& value);
    // The first page's header and list locator, as stored.
    struct THead {
        int32_t BlockCount;
        int64_t StoredSize;
        int64_t UncompressedSize;
        int32_t ListPage;
        int32_t ListOffset;
        int32_t Entries;
        // How many pages after the first the list starts, when that is where Store puts it
        // (right after the data of pages that follow each other); -1 otherwise.
        int64_t ListSpan(int32_t firstPage) const;
    };
    static THead ReadHead(const uint8_t* data);
    // The checks every read makes before it uses the numbers.
    bool Consistent(const THead& head) const;
    TLayout ReadLayout(int32_t firstPage);
    void ReadList(TLayout& layout, int32_t listPage, int32_t offset, int32_t count);
    void CheckPageNo(int32_t pageNo) const;
    // Writes the list from (page, offset) on, adding linked pages as it runs over.
    void WriteList(const std::vector<int32_t>& dataPages, TZDBPage* page, int32_t offset);
    [[noreturn]] void Damaged() const;

    TZDBPageManager& pages_;
    int32_t session_;
    int32_t ownerID_;
    int32_t nativeCode_;
    int32_t dataSize_;
};
