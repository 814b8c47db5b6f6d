#pragma once
// TZDBInternalDBDirectAccessFile: a small file kept in a chain of pages of one page type whose
// bytes are read, written and byte-locked in place in the database file, bypassing the page
// cache and the sessions, so that other processes see them at once (the connection-slot file,
// the table lock files).
//
// Layout as for every internal file: the internal header (stored size S, the rest 0) at data
// offset 0 of the first page, the file's bytes after it. The pages are stored plain, never
// enciphered. The file lock is byte 0 of the first page (the first byte of its page header).
//
// Contract:
// - Create adds the pages under the system session; they reach the file when the caller commits
//   that session. Afterwards the file is only read, written and locked in place.
// - Open reads the chain from disk once (types and links checked, no cycles, exactly the pages
//   S needs) and keeps the page numbers; positions are mapped through that list.
// - Lock operations return success flags; errors are engine exceptions.
// - No lock of its own: the caller holds the database's critical section.
#include <cstddef>
#include <cstdint>
#include <vector>

class TZDBDiskPageManager;

class TZDBInternalDBDirectAccessFile {
public:
    TZDBInternalDBDirectAccessFile(TZDBDiskPageManager& pageManager, uint16_t pageType);

    // A new file of `size` bytes under the system session: "Cannot create Internal file. File
    // already exists. StartPageNo=%d" (20157) when this object already has one.
    void Create(int32_t size);
    void Open(int32_t startPage);
    void Close();
    // Removes every page of the chain from `startPage` (-1: this file's) at the system
    // session's commit; the file is closed afterwards.
    void Delete(int32_t startPage);

    // The stored size, read from disk.
    int32_t GetSize();
    // Reads up to `count` bytes from `position`, stopping where the chain ends; returns the
    // bytes read.
    int32_t DirectReadBuffer(void* buffer, int32_t count, int32_t position);
    void DirectWriteBuffer(const void* buffer, int32_t count, int32_t position);

    bool LockFile();
    bool UnlockFile();
    bool LockByte(int32_t position);
    bool UnlockByte(int32_t position);
    bool IsByteLocked(int32_t position);
    bool IsRegionLocked(int32_t position, int32_t count);

    bool IsOpen() const { return startPage_ != -1; }
    int32_t StartPage() const { return startPage_; }
    // The size given when the file was created (as read at open).
    int32_t StoredSize() const { return size_; }
    // How many bytes positions may address: the whole first page when the file has one page.
    int32_t UsableSize() const { return usableSize_; }
    // The chain's page numbers in order.
    const std::vector<int32_t>& Pages() const { return pages_; }

private:
    struct TPosition {
        size_t Index;   // in the chain; the chain's length for the end of a full last page
        int32_t Offset; // within the page, header included
    };

    void CheckOpen(const char* operation) const;
    // Where a file position lies; `limit` is the highest position allowed.
    TPosition Locate(int32_t position, int64_t limit) const;
    TPosition LocateByte(int32_t position) const;
    // Reads a page header from disk and checks its type; returns its NextPage.
    int32_t ReadNextPage(int32_t pageNo);
    int32_t DataSize() const;

    TZDBDiskPageManager& pageManager_;
    uint16_t pageType_;
    int32_t startPage_ = -1;
    int32_t size_ = 0;
    int32_t usableSize_ = 0;
    std::vector<int32_t> pages_;
};
