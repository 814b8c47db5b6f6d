/*
 * Writes and reads the short strings, booleans and counts of the definition streams. A name is
 * converted to the stream's code page before its length is checked and written, and converted back
 * after reading. Reads check each length against the stream's remaining bytes before allocating.
 */
#include "engine/tables/DefinitionStream.h"

#include "engine/base/ZDBException.h"
#include "engine/values/StreamItems.h"
#include "platform/text/CodePage.h"

namespace zdb::defstream {

namespace {

std::string ToAnsiName(const std::string& utf8) {
    try {
        return Utf8ToAnsi(utf8);
    } catch (const ECodePageError& e) {
        // A code page failure becomes error 10640, carrying the UTF-8 name and the converter's
        // message.
        throw EZDBException(10640, "Name '%s' cannot be stored: %s", {utf8, e.Message()});
    }
}

} // namespace

void WriteShortString(TStream& stream, const std::string& utf8, TLengthForm form, TItem lengthItem,
                      TItem bytesItem) {
    std::string ansi = ToAnsiName(utf8);
    // BytePlusOne stores n + 1 in a byte, so 254 is the longest name, since 255 would need 256.
    // The limit counts the converted bytes, not the UTF-8 bytes.
    size_t limit = form == TLengthForm::BytePlusOne ? 254 : 255;
    if (ansi.size() > limit)
        throw EZDBException(10641, "Name '%s' is too long (%d characters, at most %d)",
                            {utf8, static_cast<int64_t>(ansi.size()), static_cast<int64_t>(limit)});
    auto n = static_cast<uint8_t>(ansi.size());
    switch (form) {
    case TLengthForm::Byte:
        WriteItem<uint8_t>(stream, n, WriteCode(lengthItem));
        break;
    case TLengthForm::BytePlusOne:
        WriteItem<uint8_t>(stream, static_cast<uint8_t>(n + 1), WriteCode(lengthItem));
        WriteItem<uint8_t>(stream, n, WriteCode(bytesItem));
        break;
    case TLengthForm::Int32PlusOne:
        WriteItem<int32_t>(stream, n + 1, WriteCode(lengthItem));
        WriteItem<uint8_t>(stream, n, WriteCode(bytesItem));
        break;
    }
    // A 3-byte name in the BytePlusOne form leaves 4, then 3, then the three bytes on the stream.
    if (n > 0) WriteBlock(ansi.data(), n, stream, WriteCode(bytesItem));
}

std::string ReadShortString(TStream& stream, TLengthForm form, TItem lengthItem, TItem bytesItem) {
    int32_t n;
    switch (form) {
    case TLengthForm::Byte:
        n = ReadItem<uint8_t>(stream, lengthItem);
        break;
    default: {
        // The whole short string: its own length byte and the characters, which must agree.
        int32_t total = form == TLengthForm::BytePlusOne ? ReadItem<uint8_t>(stream, lengthItem)
                                                         : ReadItem<int32_t>(stream, lengthItem);
        // The total includes the length byte, so its range is 1..256, and a total of 6 requires a
        // length byte of 5.
        if (total < 1 || total > 256) ThrowBadStreamItem(stream, 4, lengthItem);
        n = ReadItem<uint8_t>(stream, bytesItem);
        if (n != total - 1) ThrowBadStreamItem(stream, 1, bytesItem);
    }
    }
    // The length is checked against the stream's end before the string is allocated or read.
    CheckStreamRemaining(stream, n, bytesItem);
    std::string ansi(static_cast<size_t>(n), '\0');
    if (n > 0) ReadBlock(ansi.data(), n, stream, bytesItem);
    return AnsiToUtf8(ansi);
}

void WriteBool(TStream& stream, bool value, TItem item) {
    WriteItem<uint8_t>(stream, value ? 255 : 0, WriteCode(item));
}

bool ReadBool(TStream& stream, TItem item) {
    return ReadItem<uint8_t>(stream, item) != 0;
}

int32_t ReadCount(TStream& stream, TItem item, int32_t minItemBytes) {
    int32_t count = ReadItem<int32_t>(stream, item);
    int64_t left = stream.GetSize() - stream.GetPosition();
    // The product is taken in 64 bits, so even a count near 2^31 times the item size cannot
    // overflow.
    if (count < 0 || static_cast<int64_t>(count) * minItemBytes > left)
        ThrowBadStreamItem(stream, 4, item);
    return count;
}

} // namespace zdb::defstream
