/*
 * Reads and writes the 20-byte block header at fixed little-endian offsets 0, 4, 8 and 12, and
 * checks a loaded header against the shape every writer gives it before any size in it is trusted.
 */
#include "engine/storage/CompressedBlockHeader.h"

#include "engine/base/Bytes.h"

void TZDBCompressedStreamBlockHeader::Load(const uint8_t* bytes) {
    StoredSize = zdb::LoadLE<int32_t>(bytes);
    UncompressedSize = zdb::LoadLE<int32_t>(bytes + 4);
    Crc32 = zdb::LoadLE<uint32_t>(bytes + 8);
    NextOffset = zdb::LoadLE<int64_t>(bytes + 12);
}

void TZDBCompressedStreamBlockHeader::Store(uint8_t* bytes) const {
    zdb::StoreLE<int32_t>(bytes, StoredSize);
    zdb::StoreLE<int32_t>(bytes + 4, UncompressedSize);
    zdb::StoreLE<uint32_t>(bytes + 8, Crc32);
    zdb::StoreLE<int64_t>(bytes + 12, NextOffset);
}

// NextOffset must equal 20 + StoredSize: StoredSize 500 needs NextOffset 520. Widening Size to
// int64 first keeps the sum from overflowing int32.
bool TZDBCompressedStreamBlockHeader::IsWellFormed(int32_t blockSize) const {
    return StoredSize > 0 && UncompressedSize > 0 && UncompressedSize <= blockSize &&
           NextOffset == int64_t{Size} + StoredSize;
}
