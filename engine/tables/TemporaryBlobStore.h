#pragma once
// TZDBTemporaryBlobStore: the BLOB values of a temporary table, appended to a temporary stream
// the table owns (in memory while small, then in a temporary file). Each value is a 20-byte
// descriptor (block count, 32-bit; uncompressed size, 64-bit; stored bytes, 64-bit;
// little-endian) followed by its stored form (the bytes of a compressed BLOB stream); the first
// 8 bytes of the field's memory slot hold the stream position of the descriptor.
//
// Contract:
// - Values are only appended, never changed or removed, so a record buffer's slot stays valid
//   for the table's life whatever happens to the buffer. An empty value is not stored: the field
//   becomes null.
// - A descriptor read back is checked against the stream before any size in it is used.
// - A write or read that fails raises the stream error ("Cannot write to stream..." 10145,
//   "Cannot read from stream..." 10143); a failed append leaves the field as it was.
// - Runs under the table data's calls and locks; takes no lock of its own.
#include "engine/base/ZDBTemporaryStream.h"
#include "engine/tables/BlobFieldStream.h"
#include "engine/tables/BlobValue.h"

#include <cstdint>
#include <memory>

class TZDBFieldDefs;
class TZDBFieldDef;

class TZDBTemporaryBlobStore {
public:
    static constexpr int32_t DescriptorSize = 20;

    TZDBTemporaryBlobStore(const TZDBFieldDefs& fields, bool memoryOnly);
    TZDBTemporaryBlobStore(const TZDBTemporaryBlobStore&) = delete;
    TZDBTemporaryBlobStore& operator=(const TZDBTemporaryBlobStore&) = delete;

    // "Stream block size = 0 is not allowed" (10420).
    std::unique_ptr<TZDBBlobFieldStream> OpenStream(const uint8_t* record, int32_t fieldNo,
                                                    bool wantValue);
    // Appends the value and makes the field name it (null when empty).
    void SetValue(uint8_t* record, int32_t fieldNo, const TZDBBlobValue& value);
    // The field's value; empty for a null field.
    TZDBBlobValue GetValue(const uint8_t* record, int32_t fieldNo);

    bool MemoryOnly() const { return stream_.MemoryOnly(); }
    // The temporary file's name once the values went there, else empty.
    const std::string& FileName() const { return stream_.FileName(); }
    int64_t StreamSize() { return stream_.GetSize(); }

private:
    const TZDBFieldDef& BlobField(int32_t fieldNo) const;
    TZDBBlobValue Load(int64_t position);

    const TZDBFieldDefs& fields_;
    TZDBTemporaryStream stream_;
};
