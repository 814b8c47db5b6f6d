/*
 * Performs one Write, Read or Seek on a TStream and raises EZDBException with the caller's native
 * code when the result differs from what was asked. The message carries the stream's position and
 * size, the requested count and the actual outcome.
 */
#include "engine/base/ZDBStreamBlocks.h"

#include "engine/base/ZDBException.h"

void WriteBlock(const void* buffer, int32_t count, TStream& stream, int32_t nativeCode) {
    const int32_t written = stream.Write(buffer, count);
    // A short transfer is not retried: writing 100 bytes of which 40 went through raises at once
    // with Bytes Write = 40 and the position reached after those 40.
    if (written != count)
        throw EZDBException(nativeCode,
                            "Cannot write to stream. Position = %d, Stream size = %d, Block size "
                            "= %d, Bytes Write = %d",
                            {stream.GetPosition(), stream.GetSize(), count, written});
}

void ReadBlock(void* buffer, int32_t count, TStream& stream, int32_t nativeCode) {
    const int32_t read = stream.Read(buffer, count);
    if (read != count)
        throw EZDBException(nativeCode,
                            "Cannot read from stream. Position = %d, Stream size = %d, Block size "
                            "= %d, Bytes Read = %d",
                            {stream.GetPosition(), stream.GetSize(), count, read});
}

void SetStreamPosition(TStream& stream, int32_t nativeCode, int64_t position) {
    const int64_t reached = stream.Seek(position, TSeekOrigin::Beginning);
    // A failed seek (negative result) and a seek that lands anywhere other than the requested
    // offset are treated the same way.
    if (reached < 0 || reached != position)
        throw EZDBException(nativeCode,
                            "Cannot set stream position to %d. Position = %d, Size = %d",
                            {position, stream.GetPosition(), stream.GetSize()});
}
