#pragma once
// TZDBBlobFieldStream: the stream a BLOB field's value is read or written through: a compressed
// BLOB stream over the value's stored form (TZDBBlobStorageStream: the value's bytes as read, a
// temporary stream once changed). It owns that storage, so the pair lives and dies together;
// the cursor's own BLOB stream wraps this one.
#include "engine/storage/CompressedBLOBStream.h"
#include "engine/tables/BlobStorageStream.h"
#include "engine/tables/BlobValue.h"

#include <cstdint>

class TZDBFieldDef;

// Constructed before the compressed stream that reads it (a base constructed first).
class TZDBBlobStreamStorage {
protected:
    TZDBBlobStreamStorage(bool memoryOnly, const TZDBBlobValue* value);
    TZDBBlobStorageStream storage_;
};

class TZDBBlobFieldStream : private TZDBBlobStreamStorage, public TZDBCompressedBLOBStream {
public:
    // An empty value for writing (value null) or an existing one for reading, with the field's
    // block size, compression algorithm and mode; memoryOnly keeps the work data out of files.
    TZDBBlobFieldStream(const TZDBFieldDef& field, const TZDBBlobValue* value, bool memoryOnly);

    // The value as it now stands, in stored form with its descriptor (sharing the bytes it was
    // opened on when nothing changed them).
    TZDBBlobValue TakeValue();

protected:
    // Blocks are decompressed straight from the value's bytes while they are unchanged.
    const uint8_t* StoredBytes(int64_t position, int32_t count) override;
};
