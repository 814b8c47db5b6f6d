// The stream form of a value: DataType (1 byte), NullFlag (1 byte), and for a non-NULL value
// Size (int32) followed by Size bytes of data.
#include "engine/values/StreamItems.h"
#include "engine/values/ValueBytes.h"
#include "engine/values/ZDBVariant.h"

#include <memory>

using namespace zdb;

namespace {

constexpr int32_t kWriteType = 10179, kWriteNull = 10180, kWriteSize = 10181, kWriteData = 10182;
constexpr int32_t kReadType = 10183, kReadNull = 10184, kReadSize = 10185, kReadData = 10186;

// Whether size bytes can hold a value of the type.
bool SizeFits(uint8_t type, int32_t size) {
    if (size < 0) return false;
    if (int32_t fixed = FixedValueSize(type)) return size == fixed;
    switch (type) {
    case bftChar:
    case bftString:
        return size >= 1;
    case bftWideChar:
    case bftWideString:
        return size >= 2 && size % 2 == 0;
    case bftWideMemo:
        return size % 2 == 0;
    default:
        return true;
    }
}

// Terminated texts must end with their terminator, or reading them would run past the data.
bool TerminatorPresent(uint8_t type, const uint8_t* data, int32_t size) {
    if (type == bftChar || type == bftString) return data[size - 1] == 0;
    if (type == bftWideChar || type == bftWideString)
        return data[size - 1] == 0 && data[size - 2] == 0;
    return true;
}

} // namespace

void TZDBVariant::SaveToStream(TStream& stream) const {
    WriteItem<uint8_t>(stream, dataType_, kWriteType);
    uint8_t nullFlag = IsNull() ? (nullFlag_ ? nullFlag_ : 255) : 0;
    WriteItem<uint8_t>(stream, nullFlag, kWriteNull);
    if (nullFlag != 0) return;
    WriteItem<int32_t>(stream, size_, kWriteSize);
    if (size_ > 0) WriteBlock(data_, size_, stream, kWriteData);
}

void TZDBVariant::LoadFromStream(TStream& stream) {
    Clear(dataType_);
    uint8_t type = ReadItem<uint8_t>(stream, kReadType);
    if (type > kMaxBaseFieldType) ThrowBadStreamItem(stream, 1, kReadType);
    uint8_t nullFlag = ReadItem<uint8_t>(stream, kReadNull);
    if (nullFlag != 0) {
        Clear(type);
        nullFlag_ = nullFlag;
        return;
    }
    int32_t size = ReadItem<int32_t>(stream, kReadSize);
    if (type == bftUnknown || !SizeFits(type, size)) ThrowBadStreamItem(stream, 4, kReadSize);
    CheckStreamRemaining(stream, size, kReadData);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size > 0 ? size : 1]);
    if (size > 0) ReadBlock(buffer.get(), size, stream, kReadData);
    if (!TerminatorPresent(type, buffer.get(), size)) ThrowBadStreamItem(stream, size, kReadData);
    Adopt(std::move(buffer), size, type);
}
