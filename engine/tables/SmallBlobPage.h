#pragma once
// TZDBSmallBlobPage: a view of a page of type 11 shared by several small BLOB values. Its data
// area holds an unsigned 16-bit entry count, then the entries packed from offset 2:
//    0  2  BLOB identifier (signed)
//    2  4  BlockCount
//    6  8  StoredSize
//   14  8  UncompressedSize (two 32-bit halves, low first)
//   22     StoredSize bytes of the value
// Entries are found by walking from offset 2; every entry walked over is checked to lie inside
// the data area, so a damaged page raises "Cannot read BLOB field value" instead of reading past
// its end.
#include "engine/tables/BlobLink.h"
#include "engine/tables/BlobValue.h"

#include <cstdint>

class TZDBSmallBlobPage {
public:
    static constexpr int32_t CountSize = 2;
    static constexpr int32_t EntryHeaderSize = 22;
    // Never given to a new value: -1 names a large value, 255 is read as either form.
    static constexpr int16_t AmbiguousID = 255;

    // The page's data area; damage found later raises with nativeCode.
    TZDBSmallBlobPage(uint8_t* data, int32_t dataSize, int32_t nativeCode);

    uint16_t Count() const;
    // The offset of the entry with the identifier; -1 when the page has none.
    int32_t Find(int16_t blobID) const;
    // The offset after the last entry.
    int32_t End() const;
    // 22 + StoredSize of the entry at the offset.
    int32_t EntrySize(int32_t offset) const;
    // The entry's descriptor and a copy of its bytes.
    TZDBBlobValue Read(int32_t offset) const;
    // The entry's descriptor alone.
    TZDBBlobDescriptor ReadDescriptor(int32_t offset) const;
    // A free identifier: from the entry count upwards, past those in use, -1 and 255.
    int16_t NewID() const;
    // Appends the value as a new entry at `offset` (End()); the caller has checked the room.
    void Append(int32_t offset, int16_t blobID, const TZDBBlobValue& value);
    // Removes the entry at the offset, moving the following entries down over it.
    void Remove(int32_t offset);

private:
    // The size of the entry at a walk offset, checked against the data area.
    int32_t CheckedEntrySize(int32_t offset) const;
    [[noreturn]] void Damaged() const;

    uint8_t* data_;
    int32_t dataSize_;
    int32_t nativeCode_;
};
