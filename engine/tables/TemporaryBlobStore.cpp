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
    if (fieldNo < 0 || fieldNo >= fields_.Count() ||
        !IsBaseBlobType(fields_.GetFieldDef(fieldNo).BaseFieldType))
        throw EZDBException(10000, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, fields_.Count()});
    return fields_.GetFieldDef(fieldNo);
}

std::unique_ptr<TZDBBlobFieldStream>
TZDBTemporaryBlobStore::OpenStream(const uint8_t* record, int32_t fieldNo, bool wantValue) {
    const TZDBFieldDef& field = BlobField(fieldNo);
    if (field.BlobBlockSize == 0)
        throw EZDBException("Stream block size = 0 is not allowed", 10420);
    if (!wantValue || record == nullptr || IsFieldNull(record, fieldNo))
        return std::make_unique<TZDBBlobFieldStream>(field, nullptr, MemoryOnly());
    const TZDBBlobValue value = Load(zdb::LoadLE<int64_t>(record + field.MemoryOffset));
    return std::make_unique<TZDBBlobFieldStream>(field, &value, MemoryOnly());
}

void TZDBTemporaryBlobStore::SetValue(uint8_t* record, int32_t fieldNo,
                                      const TZDBBlobValue& value) {
    uint8_t* slot = record + BlobField(fieldNo).MemoryOffset;
    if (value.BlockCount < 0 || value.UncompressedSize < 0) BadDescriptor();
    if (value.UncompressedSize == 0) {
        std::fill(slot, slot + 8, 0);
        SetFieldNull(record, fieldNo, true);
        return;
    }
    const int64_t position = stream_.GetSize();
    uint8_t descriptor[DescriptorSize];
    zdb::StoreLE<int32_t>(descriptor, value.BlockCount);
    zdb::StoreLE<int64_t>(descriptor + 4, value.UncompressedSize);
    zdb::StoreLE<int64_t>(descriptor + 12, value.StoredSize());
    try {
        SetStreamPosition(stream_, PositionCode, position);
        WriteBlock(descriptor, DescriptorSize, stream_, WriteCode);
        if (value.StoredSize() > 0)
            WriteBlock(value.Bytes(), static_cast<int32_t>(value.StoredSize()), stream_, WriteCode);
    } catch (...) {
        // What a failed append wrote is no value: the next one starts where this one did.
        try {
            stream_.SetSize(position);
        } catch (const EZDBException&) {
        }
        throw;
    }
    zdb::StoreLE<int64_t>(slot, position);
    SetFieldNull(record, fieldNo, false);
}

TZDBBlobValue TZDBTemporaryBlobStore::GetValue(const uint8_t* record, int32_t fieldNo) {
    const TZDBFieldDef& field = BlobField(fieldNo);
    if (IsFieldNull(record, fieldNo)) return {};
    return Load(zdb::LoadLE<int64_t>(record + field.MemoryOffset));
}

TZDBBlobValue TZDBTemporaryBlobStore::Load(int64_t position) {
    const int64_t size = stream_.GetSize();
    if (position < 0 || position > size - DescriptorSize) BadDescriptor();
    uint8_t descriptor[DescriptorSize];
    SetStreamPosition(stream_, PositionCode, position);
    ReadBlock(descriptor, DescriptorSize, stream_, ReadCode);
    TZDBBlobValue value;
    value.BlockCount = zdb::LoadLE<int32_t>(descriptor);
    value.UncompressedSize = zdb::LoadLE<int64_t>(descriptor + 4);
    const int64_t stored = zdb::LoadLE<int64_t>(descriptor + 12);
    if (value.BlockCount < 0 || value.UncompressedSize < 0 || stored < 0 ||
        stored > size - position - DescriptorSize || stored > std::numeric_limits<int32_t>::max())
        BadDescriptor();
    if (stored == 0) return value;
    value.Data = TZDBBlobValue::NewBytes(static_cast<int32_t>(stored));
    ReadBlock(value.Data->Data(), static_cast<int32_t>(stored), stream_, ReadCode);
    return value;
}
