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
// - A query result's value may instead be a link to its base record (BlobLink.h): a descriptor
//   whose block count is LinkMarker, followed by the link. Reading one gives an entry to be
//   resolved through its source, outside the table's locks (the source takes the base table's).
// - Runs under the table data's calls and locks; takes no lock of its own.
#include "engine/base/ZDBTemporaryStream.h"
#include "engine/tables/BlobFieldStream.h"
#include "engine/tables/BlobLink.h"
#include "engine/tables/BlobValue.h"

#include <cstdint>
#include <memory>
#include <vector>

class TZDBFieldDefs;
class TZDBFieldDef;

// A stored value, or the link to resolve for it.
struct TZDBTemporaryBlobEntry {
    TZDBBlobValue Value;
    std::shared_ptr<IZDBBlobLinkSource> Source;
    TZDBBlobLink Link;

    // The value: the stored one, or the linked one read through the source.
    TZDBBlobValue Resolve() { return Source ? Source->Resolve(Link) : std::move(Value); }
};

class TZDBTemporaryBlobStore {
public:
    static constexpr int32_t DescriptorSize = 20;
    static constexpr int32_t LinkMarker = -2;

    TZDBTemporaryBlobStore(const TZDBFieldDefs& fields, bool memoryOnly);
    TZDBTemporaryBlobStore(const TZDBTemporaryBlobStore&) = delete;
    TZDBTemporaryBlobStore& operator=(const TZDBTemporaryBlobStore&) = delete;

    // A stream over the value (null: an empty stream for writing). "Stream block size = 0 is
    // not allowed" (10420).
    std::unique_ptr<TZDBBlobFieldStream> OpenStream(int32_t fieldNo, const TZDBBlobValue* value);
    // Appends the value and makes the field name it (null when empty).
    void SetValue(uint8_t* record, int32_t fieldNo, const TZDBBlobValue& value);
    // Appends a link to a base record's value through the source (see SourceFor).
    void SetLink(uint8_t* record, int32_t fieldNo, int32_t source, const TZDBBlobLink& link);
    // The field's entry; an empty value for a null field.
    TZDBTemporaryBlobEntry GetEntry(const uint8_t* record, int32_t fieldNo);
    // The number of the source kept for `key` (one per base table), made by `make` the first
    // time.
    template <typename TMake> int32_t SourceFor(const void* key, TMake make) {
        for (size_t i = 0; i < sources_.size(); ++i)
            if (sources_[i].Key == key) return static_cast<int32_t>(i);
        sources_.push_back({key, make()});
        return static_cast<int32_t>(sources_.size() - 1);
    }

    bool MemoryOnly() const { return stream_.MemoryOnly(); }
    // The temporary file's name once the values went there, else empty.
    const std::string& FileName() const { return stream_.FileName(); }
    int64_t StreamSize() { return stream_.GetSize(); }

private:
    struct TSource {
        const void* Key;
        std::shared_ptr<IZDBBlobLinkSource> Source;
    };

    const TZDBFieldDef& BlobField(int32_t fieldNo) const;
    // Appends a descriptor and its bytes; returns the descriptor's position.
    int64_t Append(int32_t blockCount, int64_t uncompressedSize, const uint8_t* bytes,
                   int64_t size);
    TZDBTemporaryBlobEntry Load(int64_t position);

    const TZDBFieldDefs& fields_;
    TZDBTemporaryStream stream_;
    std::vector<TSource> sources_;
};
