#pragma once
// TZDBInternalDBTransactedAccessFile: a small file kept in a chain of pages of one page type and
// read and written whole through the page cache under an engine session, so that its changes
// commit and roll back with the session's other pages (table metadata, the table list, the
// system directory).
//
// Layout: the internal header (TZDBInternalFileHeader) at data offset 0 of the first page, the
// stored bytes after it and on in the data of the following pages. A file is known by its start
// page; -1 means not open.
//
// Contract:
// - Every page taken from the page manager is put back on every path.
// - Chains are followed with TZDBPageChain: no cycles, never longer than the stored size needs.
// - Content may be stored compressed as one block (buffer compression by algorithm id).
// - No lock of its own: the caller holds the database's critical section.
#include <cstdint>
#include <vector>

class TZDBPageGuard;
class TZDBPageManager;

struct TZDBInternalFileInfo {
    int32_t StoredSize = 0;
    int32_t UncompressedSize = 0;
    uint8_t Algorithm = 0;
    // The first page was read from disk by this request (not found in a cache).
    bool LoadedFromDisk = false;
};

class TZDBInternalDBTransactedAccessFile {
public:
    TZDBInternalDBTransactedAccessFile(TZDBPageManager& pageManager, uint16_t pageType);

    // A new one-page empty file of the session: "Cannot create Internal file. File already
    // exists. StartPageNo=%d" (30383) when this object already has one.
    void Create(int32_t session);
    // Remembers the start page (-1 keeps the current one).
    void Open(int32_t startPage);
    void Close() { startPage_ = -1; }
    // Removes every page of the chain from `startPage` (-1: this file's) at the session's
    // commit; the file is closed afterwards.
    void Delete(int32_t session, int32_t startPage);

    TZDBInternalFileInfo GetInfo(int32_t session, bool validate);
    int32_t GetSize(int32_t session);
    // Makes the chain fit `storedSize` bytes and records the sizes and the algorithm.
    void SetSize(int32_t session, int32_t storedSize, uint8_t algorithm, int32_t uncompressedSize);
    // The first `size` bytes of the (uncompressed) content.
    void ReadFile(int32_t session, void* buffer, bool validate, int32_t size);
    // Replaces the content with `size` bytes, compressed with `algorithm` at `level` when that is
    // not 0.
    void WriteFile(int32_t session, const void* data, uint8_t level, uint8_t algorithm,
                   int32_t size);
    // The whole content.
    std::vector<uint8_t> ReadAll(int32_t session, bool validate);

    int32_t StartPage() const { return startPage_; }
    bool IsOpen() const { return startPage_ != -1; }
    uint16_t PageType() const { return pageType_; }

private:
    void CheckOpen(const char* operation) const;
    int32_t DataSize() const;
    TZDBPageGuard GetPage(int32_t session, int32_t pageNo, bool validate);
    // The first `maxCount` pages of the chain from `startPage`, fewer when it ends earlier.
    std::vector<int32_t> ChainPages(int32_t session, int32_t startPage, bool validate,
                                    int32_t maxCount);
    std::vector<uint8_t> ReadStored(int32_t session, bool validate,
                                    const TZDBInternalFileInfo& info, int32_t readSize);
    // The uncompressed content, at least `size` bytes of it.
    std::vector<uint8_t> ReadContent(int32_t session, bool validate, int32_t size);
    void AppendPages(int32_t session, int32_t oldCount, int32_t newCount);
    void RemoveTail(int32_t session, int32_t oldCount, int32_t newCount);
    void WriteStored(int32_t session, const uint8_t* bytes, int32_t count);

    TZDBPageManager& pageManager_;
    uint16_t pageType_;
    int32_t startPage_ = -1;
};
