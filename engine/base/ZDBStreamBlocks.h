#pragma once
// Block transfer routines of every engine serializer (value stream form, metadata, BLOB
// headers): a transfer that moves fewer bytes than asked, or a seek that lands elsewhere, is an
// engine error with the caller's native code.
#include "platform/stream/Stream.h"

#include <cstdint>

// "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d"
void WriteBlock(const void* buffer, int32_t count, TStream& stream, int32_t nativeCode);
// "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d"
void ReadBlock(void* buffer, int32_t count, TStream& stream, int32_t nativeCode);
// "Cannot set stream position to %d. Position = %d, Size = %d"
void SetStreamPosition(TStream& stream, int32_t nativeCode, int64_t position);
