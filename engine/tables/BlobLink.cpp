/*
 * Computes a stored BLOB value's descriptor, and serializes a link as little-endian fixed fields
 * followed by the base record's stored bytes. Save and Load share one layout: source, record
 * identifier, field number, block count, stored size, uncompressed size, first CRC and record
 * length, 36 bytes plus the identifier's size in all. Load rejects short buffers, negative numbers
 * and a record length that does not match the remaining bytes exactly.
 */
#include "engine/tables/BlobLink.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"

namespace {

// A compressed block's header: stored size, uncompressed size, CRC, next offset.
constexpr int64_t BlockHeaderSize = 20;
constexpr int32_t CrcOffset = 8;
// Source, record id, field, block count, stored size, uncompressed size, CRC, record length.
constexpr int64_t FixedSize = 4 + TZDBRecordID::Size + 4 + 4 + 8 + 8 + 4 + 4;

[[noreturn]] void NoLink() {
    throw EZDBException("Invalid blob field size", 20248);
}

} // namespace

// A null pointer, or a stored form shorter than one block header, has no CRC to read and gives 0.
uint32_t TZDBBlobDescriptor::FirstCrc(const uint8_t* stored, int64_t storedSize) {
    return stored && storedSize >= BlockHeaderSize ? zdb::LoadLE<uint32_t>(stored + CrcOffset) : 0;
}

TZDBBlobDescriptor TZDBBlobDescriptor::Of(const TZDBBlobValue& value) {
    return {value.BlockCount, value.StoredSize(), value.UncompressedSize,
            FirstCrc(value.Bytes(), value.StoredSize())};
}

std::vector<uint8_t> TZDBBlobLink::Save(int32_t source) const {
    // With a 100-byte stored record the buffer is FixedSize + 100 bytes, and the record lands at
    // offset FixedSize, since p + 32 equals bytes + 4 + TZDBRecordID::Size + 32.
    std::vector<uint8_t> bytes(static_cast<size_t>(FixedSize) + StoredRecord.size());
    uint8_t* p = bytes.data();
    zdb::StoreLE<int32_t>(p, source);
    RecordID.Store(p + 4);
    p += 4 + TZDBRecordID::Size;
    zdb::StoreLE<int32_t>(p, FieldNo);
    zdb::StoreLE<int32_t>(p + 4, Descriptor.BlockCount);
    zdb::StoreLE<int64_t>(p + 8, Descriptor.StoredSize);
    zdb::StoreLE<int64_t>(p + 16, Descriptor.UncompressedSize);
    zdb::StoreLE<uint32_t>(p + 24, Descriptor.FirstBlockCrc);
    // The record length is written as int32, the same width Load reads back.
    zdb::StoreLE<int32_t>(p + 28, static_cast<int32_t>(StoredRecord.size()));
    std::copy(StoredRecord.begin(), StoredRecord.end(), p + 32);
    return bytes;
}

TZDBBlobLink TZDBBlobLink::Load(const uint8_t* bytes, int64_t size, int32_t& source) {
    if (!bytes || size < FixedSize) NoLink();
    TZDBBlobLink link;
    source = zdb::LoadLE<int32_t>(bytes);
    link.RecordID = TZDBRecordID::Load(bytes + 4);
    const uint8_t* p = bytes + 4 + TZDBRecordID::Size;
    link.FieldNo = zdb::LoadLE<int32_t>(p);
    link.Descriptor.BlockCount = zdb::LoadLE<int32_t>(p + 4);
    link.Descriptor.StoredSize = zdb::LoadLE<int64_t>(p + 8);
    link.Descriptor.UncompressedSize = zdb::LoadLE<int64_t>(p + 16);
    link.Descriptor.FirstBlockCrc = zdb::LoadLE<uint32_t>(p + 24);
    const int32_t recordSize = zdb::LoadLE<int32_t>(p + 28);
    // The length ties the record to the buffer: a link saved with a 100-byte record has size
    // FixedSize + 100, and any other size fails as no link.
    if (source < 0 || link.FieldNo < 0 || recordSize < 0 || recordSize != size - FixedSize)
        NoLink();
    link.StoredRecord.assign(p + 32, p + 32 + recordSize);
    return link;
}
