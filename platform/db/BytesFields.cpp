/*
 * Byte fields read and write their value as one DataSize buffer through GetData/SetData. A
 * variable field begins with a 2-byte length in native byte order. For example, Size 16 and "abc"
 * give 3, then "abc", then 13 zeros (18 bytes). The fixed field returns all 16 bytes, padding
 * included.
 */
#include "platform/db/BytesFields.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool TBytesField::GetValue(std::string& value) {
    std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
    if (!GetData(buffer.data())) return false;
    if (DataType() == ftVarBytes) {
        uint16_t length;
        std::memcpy(&length, buffer.data(), 2);
        // The stored length is capped at Size, so a larger prefix never reads past the buffer.
        value.assign(buffer.data() + 2, std::min<size_t>(length, static_cast<size_t>(Size())));
    } else {
        value.assign(buffer.data(), buffer.size());
    }
    return true;
}

std::string TBytesField::GetAsString() {
    std::string value;
    return GetValue(value) ? value : std::string();
}

void TBytesField::SetAsStringValue(const std::string& value) {
    std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
    // Values longer than Size are cut. The zero-filled buffer pads shorter ones.
    size_t length = std::min(value.size(), static_cast<size_t>(Size()));
    size_t offset = 0;
    if (DataType() == ftVarBytes) {
        uint16_t prefix = static_cast<uint16_t>(length);
        std::memcpy(buffer.data(), &prefix, 2);
        offset = 2;
    }
    std::memcpy(buffer.data() + offset, value.data(), length);
    SetData(buffer.data());
}

TVariant TBytesField::GetAsVariant() {
    std::string value;
    return GetValue(value) ? TVariant(std::move(value)) : TVariant::Null();
}
