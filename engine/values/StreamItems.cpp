/*
 * Raises the stream read error for items whose declared size or contents cannot be valid,
 * reporting the stream's position and size at the moment of the check.
 */
#include "engine/values/StreamItems.h"

#include "engine/base/ZDBException.h"

namespace zdb {

void ThrowBadStreamItem(TStream& stream, int32_t count, int32_t nativeCode) {
    throw EZDBException(nativeCode,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = "
                        "%d, Bytes Read = %d",
                        {stream.GetPosition(), stream.GetSize(), count, 0});
}

void CheckStreamRemaining(TStream& stream, int64_t count, int32_t nativeCode) {
    // Computed in 64 bits so a huge count cannot wrap; a negative count or one above INT32_MAX is
    // reported as block size -1 because it does not fit the 32-bit value.
    int64_t left = stream.GetSize() - stream.GetPosition();
    if (count < 0 || count > left || count > INT32_MAX)
        ThrowBadStreamItem(
            stream, static_cast<int32_t>(count < 0 || count > INT32_MAX ? -1 : count), nativeCode);
}

} // namespace zdb
