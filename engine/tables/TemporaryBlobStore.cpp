/*
 * Stores a temporary table's BLOB values by appending a fixed descriptor plus the stored bytes to
 * one stream, then writing the descriptor's position into the record's field slot. SetValue and
 * SetLink both end in Append. GetEntry reads the slot back, and Load checks the descriptor against
 * the stream length before reading any bytes. Load turns a link descriptor into a source and a
 * link to resolve later. Sources registered through SourceFor are referred to by their index in
 * this store, and that index is what a saved link carries.
 */
#include "engine/tables/TemporaryBlobStore.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBStreamBlocks.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/FieldDefs.h"

#include <limits>

namespace {

constexpr int32_t ReadCode = 10143;
constexpr int32_t PositionCode = 10142;
constexpr int32_t WriteCode = 10145;

[[noreturn]] void BadDescriptor() {
    throw EZDBException("Invalid blob field size", 20248);
}

} // namespace

TZDBTemporaryBlobStore::TZDBTemporaryBlobStore(const TZDBFieldDefs& fields, bool memoryOnly)
    : fields_(fields), stream_(memoryOnly) {}

const TZDBFieldDef& TZDBTemporaryBlobStore::BlobField(int32_t fieldNo) const {
    // Only a number inside the field list whose base type is a BLOB type is accepted; anything
    // else raises the invalid field number error.
    if (fieldNo < 0 || fieldNo >= fields_.Count() ||
        !IsBaseBlobType(fields_.GetFieldDef(fieldNo).BaseFieldType))
        throw EZDBException(10000, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, fields_.Count()});
    return fields_.GetFieldDef(fieldNo);
}

std::unique_ptr<TZDBBlobFieldStream>
TZDBTemporaryBlobStore::OpenStream(int32_t fieldNo, const TZDBBlobValue* value) {
    const TZDBFieldDef& field = BlobField(fieldNo);
    if (field.BlobBlockSize == 0)
        throw EZDBException("Stream block size = 0 is not allowed", 10420);
    return std::make_unique<TZDBBlobFieldStream>(field, value, MemoryOnly());
}

int64_t TZDBTemporaryBlobStore::Append(int32_t blockCount, int64_t uncompressedSize,
                                       const uint8_t* bytes, int64_t size) {
    // Each descriptor goes at the current end, so positions only grow and earlier slots keep
    // naming their values.
    const int64_t position = stream_.GetSize();
    uint8_t descriptor[DescriptorSize];
    zdb::StoreLE<int32_t>(descriptor, blockCount);
    zdb::StoreLE<int64_t>(descriptor + 4, uncompressedSize);
    zdb::StoreLE<int64_t>(descriptor + 12, size);
    try {
        SetStreamPosition(stream_, PositionCode, position);
        WriteBlock(descriptor, DescriptorSize, stream_, WriteCode);
        // A value with no stored bytes writes only its descriptor; the 32-bit cast matches Load,
        // which refuses stored sizes above the int32 maximum.
        if (size > 0) WriteBlock(bytes, static_cast<int32_t>(size), stream_, WriteCode);
    } catch (...) {
        // What a failed append wrote is no value: the next one starts where this one did.
        try {
            stream_.SetSize(position);
        } catch (const EZDBException&) {
        }
        // The original error is raised again; a failure while truncating is dropped so that it
        // cannot replace that error.
        throw;
    }
    return position;
}

void TZDBTemporaryBlobStore::SetValue(uint8_t* record, int32_t fieldNo,
                                      const TZDBBlobValue& value) {
    uint8_t* slot = record + BlobField(fieldNo).MemoryOffset;
    if (value.BlockCount < 0 || value.UncompressedSize < 0) BadDescriptor();
    // An empty value is not appended: the slot is zeroed and the field marked null, so GetEntry
    // returns an empty entry for it.
    if (value.UncompressedSize == 0) {
        std::fill(slot, slot + 8, 0);
        SetFieldNull(record, fieldNo, true);
        return;
    }
    zdb::StoreLE<int64_t>(
        slot, Append(value.BlockCount, value.UncompressedSize, value.Bytes(), value.StoredSize()));
    SetFieldNull(record, fieldNo, false);
}

void TZDBTemporaryBlobStore::SetLink(uint8_t* record, int32_t fieldNo, int32_t source,
                                     const TZDBBlobLink& link) {
    uint8_t* slot = record + BlobField(fieldNo).MemoryOffset;
    // The source number must name one already registered through SourceFor, because Load looks it
    // up by index.
    if (source < 0 || static_cast<size_t>(source) >= sources_.size()) BadDescriptor();
    const std::vector<uint8_t> bytes = link.Save(source);
    zdb::StoreLE<int64_t>(slot, Append(LinkMarker, link.Descriptor.UncompressedSize, bytes.data(),
                                       static_cast<int64_t>(bytes.size())));
    SetFieldNull(record, fieldNo, false);
}

TZDBTemporaryBlobEntry TZDBTemporaryBlobStore::GetEntry(const uint8_t* record, int32_t fieldNo) {
    const TZDBFieldDef& field = BlobField(fieldNo);
    if (IsFieldNull(record, fieldNo)) return {};
    return Load(zdb::LoadLE<int64_t>(record + field.MemoryOffset));
}

TZDBTemporaryBlobEntry TZDBTemporaryBlobStore::Load(int64_t position) {
    const int64_t size = stream_.GetSize();
    // The whole descriptor must lie inside the stream: with a stream size of 100, positions 0 to
    // 80 pass and 81 fails.
    if (position < 0 || position > size - DescriptorSize) BadDescriptor();
    uint8_t descriptor[DescriptorSize];
    SetStreamPosition(stream_, PositionCode, position);
    ReadBlock(descriptor, DescriptorSize, stream_, ReadCode);
    TZDBTemporaryBlobEntry entry;
    TZDBBlobValue& value = entry.Value;
    value.BlockCount = zdb::LoadLE<int32_t>(descriptor);
    value.UncompressedSize = zdb::LoadLE<int64_t>(descriptor + 4);
    const int64_t stored = zdb::LoadLE<int64_t>(descriptor + 12);
    const bool link = value.BlockCount == LinkMarker;
    // Every size is checked before use. A stored length that runs past the stream end or beyond 32
    // bits fails as an invalid size rather than being read.
    if ((value.BlockCount < 0 && !link) || value.UncompressedSize < 0 || stored < 0 ||
        stored > size - position - DescriptorSize || stored > std::numeric_limits<int32_t>::max())
        BadDescriptor();
    // A plain value with no stored bytes is returned as its descriptor alone; a link must carry
    // saved bytes, so an empty link fails.
    if (stored == 0) {
        if (link) BadDescriptor();
        return entry;
    }
    value.Data = TZDBBlobValue::NewBytes(static_cast<int32_t>(stored));
    ReadBlock(value.Data->Data(), static_cast<int32_t>(stored), stream_, ReadCode);
    if (!link) return entry;
    int32_t source = -1;
    entry.Link = TZDBBlobLink::Load(value.Bytes(), stored, source);
    // The number comes from the saved link; a negative one turns into a huge size_t and fails the
    // same bound check.
    if (static_cast<size_t>(source) >= sources_.size()) BadDescriptor();
    entry.Source = sources_[static_cast<size_t>(source)].Source;
    // The link's bytes are dropped, so Resolve goes through the source instead of returning them.
    entry.Value = {};
    return entry;
}
