#pragma once
// TZDBInternalFileHeader: the 10 bytes at the start of the first page's data of every internal
// file, transacted or direct-access, and the page geometry both kinds share.
//
//   0 1  header length, 10
//   1 4  stored size (int32): bytes after compression (transacted) or the file size (direct)
//   5 4  uncompressed size (int32; 0 in direct-access files)
//   9 1  compression algorithm (0 = none; 0 in direct-access files)
//
// File position p lies on chain page (p + 10) div D at data offset (p + 10) mod D, D being the
// page data size, so a file of S bytes takes ceil((S + 10) / D) pages.
#include <cstdint>

struct TZDBInternalFileHeader {
    static constexpr int32_t Size = 10;

    uint8_t HeaderLength = Size;
    int32_t StoredSize = 0;
    int32_t UncompressedSize = 0;
    uint8_t Algorithm = 0;

    void Load(const uint8_t* bytes);
    void Store(uint8_t* bytes) const;
    // A header read from a file: "Invalid internal file header. StartPageNo=%d" (30455) unless
    // the length is 10 and both sizes are non-negative.
    void Check(int32_t startPage) const;
};

// Pages a file of `size` bytes takes with `dataSize` data bytes per page.
int32_t ZDBInternalFilePageCount(int64_t size, int32_t dataSize);
