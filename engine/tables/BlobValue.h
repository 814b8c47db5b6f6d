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

    // Room for `size` stored bytes read from the table (contents undefined). Values are read
    // one after another, each living for a read: the buffer comes from the few the thread
    // keeps and goes back to them when its last holder lets go, so that reading value after
    // value neither allocates nor first-touches fresh memory (the page faults of a fresh
    // buffer cost more than copying the value).
    static std::shared_ptr<TZDBMemoryBuffer> NewBytes(int32_t size);
};

struct TZDBBlobCacheItem : TZDBBlobValue {
    bool Modified = false;
};
