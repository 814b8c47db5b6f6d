/*
 * Reads and edits the packed entries of a shared small-BLOB page in place. Every lookup walks from
 * offset 2 using the stored count, and each step goes through CheckedEntrySize. That check bounds
 * the entry's header and stored length against the data area and raises the page's native error
 * code on damage. Append writes a new entry at the offset it is given and raises the count; Remove
 * closes the gap and lowers it, so the entries stay contiguous. Append relies on the caller to
 * have checked the room.
 */
#include "engine/tables/SmallBlobPage.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/tables/BlobReference.h"

#include <cstring>
#include <set>

TZDBSmallBlobPage::TZDBSmallBlobPage(uint8_t* data, int32_t dataSize, int32_t nativeCode)
    : data_(data), dataSize_(dataSize), nativeCode_(nativeCode) {}

void TZDBSmallBlobPage::Damaged() const {
    throw EZDBException("Cannot read BLOB field value", nativeCode_);
}

uint16_t TZDBSmallBlobPage::Count() const {
    return zdb::LoadLE<uint16_t>(data_);
}

int32_t TZDBSmallBlobPage::CheckedEntrySize(int32_t offset) const {
    if (offset < CountSize || dataSize_ - offset < EntryHeaderSize) Damaged();
    // StoredSize sits at entry offset 6. A negative value, or one larger than the bytes left after
    // the header, marks damage. Example: dataSize 100 at offset 2 leaves at most 76 value bytes.
    const int64_t stored = zdb::LoadLE<int64_t>(data_ + offset + 6);
    if (stored < 0 || stored > dataSize_ - offset - EntryHeaderSize) Damaged();
    return EntryHeaderSize + static_cast<int32_t>(stored);
}

int32_t TZDBSmallBlobPage::Find(int16_t blobID) const {
    int32_t offset = CountSize;
    for (uint16_t i = 0, count = Count(); i < count; ++i) {
        // The size is checked first, so even a matching entry is returned only once it lies wholly
        // inside the page.
        const int32_t size = CheckedEntrySize(offset);
        if (zdb::LoadLE<int16_t>(data_ + offset) == blobID) return offset;
        offset += size;
    }
    return -1;
}

int32_t TZDBSmallBlobPage::End() const {
    int32_t offset = CountSize;
    for (uint16_t i = 0, count = Count(); i < count; ++i)
        offset += CheckedEntrySize(offset);
    return offset;
}

int32_t TZDBSmallBlobPage::EntrySize(int32_t offset) const {
    return CheckedEntrySize(offset);
}

TZDBBlobValue TZDBSmallBlobPage::Read(int32_t offset) const {
    const int32_t size = CheckedEntrySize(offset);
    const uint8_t* entry = data_ + offset;
    TZDBBlobValue value;
    // BlockCount and UncompressedSize are taken as stored; a negative one marks damage just as a
    // bad length does.
    value.BlockCount = zdb::LoadLE<int32_t>(entry + 2);
    value.UncompressedSize = zdb::LoadLE<int64_t>(entry + 14);
    if (value.BlockCount < 0 || value.UncompressedSize < 0) Damaged();
    const int32_t stored = size - EntryHeaderSize;
    // A zero-length entry leaves Data unset instead of allocating an empty buffer.
    if (stored > 0) {
        value.Data = TZDBBlobValue::NewBytes(stored);
        std::memcpy(value.Data->Data(), entry + EntryHeaderSize, static_cast<size_t>(stored));
    }
    return value;
}

TZDBBlobDescriptor TZDBSmallBlobPage::ReadDescriptor(int32_t offset) const {
    const int32_t size = CheckedEntrySize(offset);
    const uint8_t* entry = data_ + offset;
    TZDBBlobDescriptor descriptor{zdb::LoadLE<int32_t>(entry + 2), size - EntryHeaderSize,
                                  zdb::LoadLE<int64_t>(entry + 14), 0};
    if (descriptor.BlockCount < 0 || descriptor.UncompressedSize < 0) Damaged();
    // The CRC is taken from the entry's stored bytes in the page, whose length CheckedEntrySize
    // has already bounded.
    descriptor.FirstBlockCrc =
        TZDBBlobDescriptor::FirstCrc(entry + EntryHeaderSize, descriptor.StoredSize);
    return descriptor;
}

int16_t TZDBSmallBlobPage::NewID() const {
    std::set<int16_t> used;
    int32_t offset = CountSize;
    // Collects every identifier in use, checking each entry on the way.
    for (uint16_t i = 0, count = Count(); i < count; ++i) {
        const int32_t size = CheckedEntrySize(offset);
        used.insert(zdb::LoadLE<int16_t>(data_ + offset));
        offset += size;
    }
    // A page holds far fewer entries than identifiers exist, so this ends.
    auto id = static_cast<int16_t>(Count());
    // Example: with three entries holding IDs 3, 4 and 7, the search starts at 3 and returns 5.
    // TZDBBlobReference::LargeID and 255 are passed over too.
    while (id == TZDBBlobReference::LargeID || id == AmbiguousID || used.count(id) != 0)
        id = static_cast<int16_t>(id + 1);
    return id;
}

void TZDBSmallBlobPage::Append(int32_t offset, int16_t blobID, const TZDBBlobValue& value) {
    uint8_t* entry = data_ + offset;
    // Fields are written little-endian at the entry layout's offsets, and the page's count is
    // raised last.
    zdb::StoreLE(entry, blobID);
    zdb::StoreLE(entry + 2, value.BlockCount);
    zdb::StoreLE(entry + 6, value.StoredSize());
    zdb::StoreLE(entry + 14, value.UncompressedSize);
    if (value.StoredSize() > 0)
        std::memcpy(entry + EntryHeaderSize, value.Bytes(),
                    static_cast<size_t>(value.StoredSize()));
    // Count() is read before the store, so the count rises by one. The new entry must have been
    // written at End() for later walks to reach it.
    zdb::StoreLE(data_, static_cast<uint16_t>(Count() + 1));
}

void TZDBSmallBlobPage::Remove(int32_t offset) {
    const int32_t size = CheckedEntrySize(offset);
    // End is found before anything moves, by walking the still-intact entries.
    const int32_t end = End();
    // The entries after the removed one slide down by its size, keeping the page packed from
    // offset 2.
    std::memmove(data_ + offset, data_ + offset + size, static_cast<size_t>(end - offset - size));
    // The vacated tail, size bytes ending at the old End, is zeroed so no stale value bytes remain
    // past the new end.
    std::memset(data_ + end - size, 0, static_cast<size_t>(size));
    zdb::StoreLE(data_, static_cast<uint16_t>(Count() - 1));
}
