/*
 * Default size: seek to the end, then restore the previous position.
 */
#include "platform/stream/Stream.h"

int64_t TStream::GetSize() {
    const int64_t position = GetPosition();
    const int64_t size = Seek(0, TSeekOrigin::End);
    SetPosition(position);
    return size;
}
