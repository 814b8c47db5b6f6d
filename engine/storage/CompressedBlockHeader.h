#pragma once
// The 20-byte header before each block of a compressed BLOB stream, little-endian:
//
//   0  4  StoredSize        compressed bytes after the header (int32)
//   4  4  UncompressedSize  bytes of the block before compression (int32)
//   8  4  Crc32             engine CRC-32 (start 0) of the uncompressed bytes
//  12  8  NextOffset        from this header to the next one: 20 + StoredSize (int64)
#include <cstdint>
#include <vector>

struct TZDBCompressedStreamBlockHeader {
    static constexpr int32_t Size = 20;

    int32_t StoredSize = 0;
    int32_t UncompressedSize = 0;
    uint32_t Crc32 = 0;
    int64_t NextOffset = 0;

    void Load(const uint8_t* bytes);
    void Store(uint8_t* bytes) const;
    // The shape every writer gives a block of at most blockSize bytes: something stored, 1 to
    // blockSize bytes before compression, and the next header right after the stored bytes.
    bool IsWellFormed(int32_t blockSize) const;
};

// A header with the position of its first byte in the underlying stream.
struct TZDBCompressedStreamBlock {
    TZDBCompressedStreamBlockHeader Header;
    int64_t Position = 0;
};

using TZDBCompressedStreamBlockHeadersArray = std::vector<TZDBCompressedStreamBlock>;
