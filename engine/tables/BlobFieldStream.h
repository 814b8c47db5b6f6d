#pragma once
// TZDBBlobFieldStream: the stream a BLOB field's value is read or written through: a compressed
// BLOB stream over a temporary stream that holds the value's stored form. It owns that temporary
// stream, so the pair lives and dies together; the cursor's own BLOB stream wraps this one.
#include "engine/base/ZDBTemporaryStream.h"
#include "engine/storage/CompressedBLOBStream.h"
#include "engine/tables/BlobValue.h"

#include <cstdint>

class TZDBFieldDef;

// Constructed before the compressed stream that reads it (a base constructed first).
class TZDBBlobStreamStorage {
protected:
    TZDBBlobStreamStorage(bool memoryOnly, const TZDBBlobValue* value);
    TZDBTemporaryStream storage_;
};

class TZDBBlobFieldStream : private TZDBBlobStreamStorage, public TZDBCompressedBLOBStream {
public:
    // An empty value for writing (value null) or an existing one for reading, with the field's
    // block size, compression algorithm and mode; memoryOnly keeps the work data out of files.
    TZDBBlobFieldStream(const TZDBFieldDef& field, const TZDBBlobValue* value, bool memoryOnly);

    // The value as it now stands, in stored form with its descriptor.
    TZDBBlobValue TakeValue();
};
