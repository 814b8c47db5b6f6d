#pragma once
// TZDBBlobValue: a BLOB value in its stored form (the bytes of a compressed BLOB stream) with the
// descriptor kept beside it. TZDBBlobCacheItem: such a value held between a BLOB stream and the
// next write of its record; Modified while it differs from what the record's reference names.
#include "engine/base/ZDBMemoryManager.h"

#include <cstdint>
#include <memory>

struct TZDBBlobValue {
    int32_t BlockCount = 0;
    int64_t UncompressedSize = 0;
    // The stored bytes; none for an empty value. Never changed once a value holds them, so a
    // stream reading the value may share them with the cache item.
    std::shared_ptr<TZDBMemoryBuffer> Data;

    int64_t StoredSize() const { return Data ? Data->Size() : 0; }
    const uint8_t* Bytes() const { return Data ? Data->Data() : nullptr; }
};

struct TZDBBlobCacheItem : TZDBBlobValue {
    bool Modified = false;
};
