/*
 * Builds a BLOB field's stream from the field's block and compression settings and an optional
 * stored value, and turns the stream's state back into a stored value. The storage base is
 * constructed first, so the compressed stream is handed storage that already exists; a null value
 * opens an empty stream for writing. TakeValue reuses the shared bytes the stream was opened on
 * when nothing changed them, and otherwise copies the storage out whole.
 */
#include "engine/tables/BlobFieldStream.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBStreamBlocks.h"
#include "engine/tables/FieldDef.h"

#include <limits>

TZDBBlobStreamStorage::TZDBBlobStreamStorage(bool memoryOnly, const TZDBBlobValue* value)
    : storage_(memoryOnly, value == nullptr ? nullptr : value->Data) {}

namespace {

// Block count and uncompressed size come only from an existing value; a new value keeps whatever
// the params type starts with.
TZDBCompressedBLOBStreamParams StreamParams(const TZDBFieldDef& field, const TZDBBlobValue* value) {
    TZDBCompressedBLOBStreamParams params;
    params.BlockSize = field.BlobBlockSize;
    params.Algorithm = field.BlobCompressionAlgorithm;
    params.Mode = field.BlobCompressionMode;
    if (value != nullptr) {
        params.BlockCount = value->BlockCount;
        params.UncompressedSize = value->UncompressedSize;
    }
    return params;
}

} // namespace

TZDBBlobFieldStream::TZDBBlobFieldStream(const TZDBFieldDef& field, const TZDBBlobValue* value,
                                         bool memoryOnly)
    : TZDBBlobStreamStorage(memoryOnly, value),
      TZDBCompressedBLOBStream(storage_, false, value == nullptr, StreamParams(field, value)) {}

TZDBBlobValue TZDBBlobFieldStream::TakeValue() {
    const TZDBCompressedBLOBStreamParams params = Parameters();
    TZDBBlobValue value;
    // Both the block count and the stored size must fit int32, the width the value and its byte
    // buffer use.
    if (params.BlockCount > std::numeric_limits<int32_t>::max())
        throw EZDBException("Invalid blob field size", 20248);
    value.BlockCount = static_cast<int32_t>(params.BlockCount);
    value.UncompressedSize = params.UncompressedSize;
    const int64_t stored = storage_.GetSize();
    if (stored > std::numeric_limits<int32_t>::max())
        throw EZDBException("Invalid blob field size", 20248);
    // An empty value returns here without Data being set.
    if (params.UncompressedSize == 0 || stored == 0) return value;
    if (storage_.Unchanged()) {
        value.Data = storage_.Unchanged();
        return value;
    }
    value.Data = TZDBBlobValue::NewBytes(static_cast<int32_t>(stored));
    // The storage is rewound first, so the copy starts at byte 0 whatever position earlier reads
    // or writes left.
    SetStreamPosition(storage_, 10148, 0);
    ReadBlock(value.Data->Data(), static_cast<int32_t>(stored), storage_, 10146);
    return value;
}

// Null once the bytes were detached by a change, or when the range runs past their end.
const uint8_t* TZDBBlobFieldStream::StoredBytes(int64_t position, int32_t count) {
    return storage_.UnchangedAt(position, count);
}
