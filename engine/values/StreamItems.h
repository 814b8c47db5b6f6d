#pragma once
// Typed items of the engine's serialized forms (values, definitions): little-endian numbers
// and short strings moved through the block routines, each transfer naming its native code.
//
// Items read from a stream are checked before use: an item that cannot be right (a size
// beyond the stream's end, an unknown type code) raises the stream read error with the item's
// code, the same error a short read gives, so damaged data never reaches an allocation or an
// array index.
#include "engine/base/Bytes.h"
#include "engine/base/ZDBStreamBlocks.h"
#include "platform/stream/Stream.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zdb {

template <typename T> T ReadItem(TStream& stream, int32_t nativeCode) {
    uint8_t raw[sizeof(T)];
    ReadBlock(raw, sizeof raw, stream, nativeCode);
    return LoadLE<T>(raw);
}

template <typename T> void WriteItem(TStream& stream, T value, int32_t nativeCode) {
    uint8_t raw[sizeof(T)];
    StoreLE(raw, value);
    WriteBlock(raw, sizeof raw, stream, nativeCode);
}

// The read error for an item of count bytes whose contents are impossible.
[[noreturn]] void ThrowBadStreamItem(TStream& stream, int32_t count, int32_t nativeCode);

// Raises the read error unless count more bytes are left in the stream (count >= 0).
void CheckStreamRemaining(TStream& stream, int64_t count, int32_t nativeCode);

} // namespace zdb
