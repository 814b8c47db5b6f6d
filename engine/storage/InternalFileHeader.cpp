/*
 * Packs and unpacks the 10-byte internal file header in little-endian order, validates a loaded
 * header and turns a file size into a page count.
 */
#include "engine/storage/InternalFileHeader.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"

void TZDBInternalFileHeader::Load(const uint8_t* bytes) {
    HeaderLength = bytes[0];
    StoredSize = zdb::LoadLE<int32_t>(bytes + 1);
    UncompressedSize = zdb::LoadLE<int32_t>(bytes + 5);
    Algorithm = bytes[9];
}

void TZDBInternalFileHeader::Store(uint8_t* bytes) const {
    bytes[0] = HeaderLength;
    zdb::StoreLE(bytes + 1, StoredSize);
    zdb::StoreLE(bytes + 5, UncompressedSize);
    bytes[9] = Algorithm;
}

// Only the length and signs are checked; whether the sizes fit the chain is left to the readers.
void TZDBInternalFileHeader::Check(int32_t startPage) const {
    if (HeaderLength != Size || StoredSize < 0 || UncompressedSize < 0)
        throw EZDBException(30455, "Invalid internal file header. StartPageNo=%d", {startPage});
}

// The header counts as part of the file, and int64 arithmetic keeps sizes near the int32 limit
// from overflowing; an empty file with 4064 data bytes a page needs (0+10+4063)/4064 = 1 page.
int32_t ZDBInternalFilePageCount(int64_t size, int32_t dataSize) {
    return static_cast<int32_t>((size + TZDBInternalFileHeader::Size + dataSize - 1) / dataSize);
}
