/*
 * Moves field values between record buffers and callers. A record starts with a null bitmap, one
 * bit per field, set for NULL; field data follows at each field's MemoryOffset. GetFieldData and
 * SetFieldData copy one field to or from a dataset buffer, widening or narrowing the types whose
 * record size differs from the buffer's; ReadFieldValue and WriteFieldValue do the same through
 * TZDBVariant. StoredToMemoryRecord and MemoryToStoredRecord relayout a whole record between
 * stored offsets and memory offsets. GetFieldData and ReadFieldValue return no BLOB data.
 */
#include "engine/tables/FieldData.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldDefs.h"
#include "engine/values/ValueBytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace zdb;

namespace {

// Get and set report a bad field number with different native codes, 10000 and 10004.
[[noreturn]] void InvalidFieldNumber(int32_t code, int32_t fieldNo, int32_t count) {
    throw EZDBException(code, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {fieldNo, count});
}

// Characters of a zero-terminated text within its field.
size_t AnsiLength(const uint8_t* data, int32_t size) {
    // With no zero byte the whole size counts: a 5-byte field holding "abcde" gives 5.
    const void* end = std::memchr(data, 0, static_cast<size_t>(size));
    return end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - data)
               : static_cast<size_t>(size);
}

size_t WideUnits(const uint8_t* data, int32_t size) {
    size_t units = 0;
    // A unit is read only while both its bytes lie within size: for size 5 at most 2 units, and
    // the odd fifth byte is never read.
    while (2 * units + 1 < static_cast<size_t>(size) && LoadLE<uint16_t>(data + 2 * units) != 0)
        ++units;
    return units;
}

} // namespace

bool IsFieldNull(const uint8_t* record, int32_t fieldNo) {
    // Field 10 is bit 2 of byte 1.
    return (record[fieldNo / 8] >> (fieldNo % 8)) & 1;
}

void SetFieldNull(uint8_t* record, int32_t fieldNo, bool isNull) {
    const uint8_t bit = static_cast<uint8_t>(1u << (fieldNo % 8));
    if (isNull)
        record[fieldNo / 8] |= bit;
    else
        record[fieldNo / 8] &= static_cast<uint8_t>(~bit);
}

// Compares raw bytes, null bitmap included.
bool SameRecords(const uint8_t* a, const uint8_t* b, int32_t size) {
    return std::memcmp(a, b, static_cast<size_t>(size)) == 0;
}

bool GetFieldData(int32_t fieldNo, const TZDBFieldDefs& fields, void* datasetBuffer,
                  const uint8_t* record) {
    if (fieldNo < 0 || fieldNo >= fields.Count())
        InvalidFieldNumber(10000, fieldNo, fields.Count());
    if (record == nullptr) throw EZDBException("Nil pointer occured", 10001);
    if (IsFieldNull(record, fieldNo)) return false;
    // Without a buffer the call only answers whether the field holds a value.
    if (datasetBuffer == nullptr) return true;
    const TZDBFieldDef& field = fields.GetFieldDef(fieldNo);
    if (IsAdvancedBlobType(field.AdvancedFieldType)) return true;
    const uint8_t* data = record + field.MemoryOffset;
    // The record keeps Shortint in 1 byte, Cardinal in 4 unsigned bytes, Single as a float and
    // Extended in its own format; the buffer gets them widened to int16, int64 and double.
    switch (field.AdvancedFieldType) {
    case aftShortint:
        StoreLE<int16_t>(datasetBuffer, LoadLE<int8_t>(data));
        break;
    case aftCardinal:
        StoreLE<int64_t>(datasetBuffer, LoadLE<uint32_t>(data));
        break;
    case aftSingle:
        StoreLE<double>(datasetBuffer, LoadLE<float>(data));
        break;
    case aftExtended:
        StoreLE<double>(datasetBuffer, static_cast<double>(LoadExtended(data)));
        break;
    default:
        std::memcpy(datasetBuffer, data, static_cast<size_t>(field.MemoryDataSize));
        break;
    }
    return true;
}

void SetFieldData(int32_t fieldNo, const TZDBFieldDefs& fields, const void* value,
                  uint8_t* record) {
    if (fieldNo < 0 || fieldNo >= fields.Count())
        InvalidFieldNumber(10004, fieldNo, fields.Count());
    if (record == nullptr) throw EZDBException("Nil pointer occured", 10005);
    const TZDBFieldDef& field = fields.GetFieldDef(fieldNo);
    const auto* bytes = static_cast<const uint8_t*>(value);
    const uint8_t type = field.AdvancedFieldType;
    // An empty text is never stored: it reads back as NULL.
    const bool empty =
        bytes != nullptr &&
        (((type == aftChar || type == aftString || type == aftGuid) && bytes[0] == 0) ||
         (IsAdvancedWideStringType(type) && LoadLE<uint16_t>(bytes) == 0));
    // Only the null bit changes; the field's old bytes stay in the record.
    if (bytes == nullptr || empty) {
        SetFieldNull(record, fieldNo, true);
        return;
    }
    SetFieldNull(record, fieldNo, false);
    uint8_t* data = record + field.MemoryOffset;
    switch (type) {
    case aftShortint:
        StoreLE<int8_t>(data, static_cast<int8_t>(LoadLE<int16_t>(bytes)));
        break;
    case aftCardinal:
        // Only the low 32 bits of the int64 reach the record.
        StoreLE<uint32_t>(data, static_cast<uint32_t>(LoadLE<int64_t>(bytes)));
        break;
    case aftSingle:
        StoreLE<float>(data, static_cast<float>(LoadLE<double>(bytes)));
        break;
    case aftExtended:
        StoreExtended(data, LoadLE<double>(bytes));
        break;
    default:
        std::memcpy(data, bytes, static_cast<size_t>(field.MemoryDataSize));
        break;
    }
}

void StoredToMemoryRecord(const TZDBFieldDefs& fields, const uint8_t* stored, uint8_t* memory) {
    // Zeroing first leaves any memory bytes beyond a field's DataSize at 0.
    std::memset(memory, 0, static_cast<size_t>(fields.MemoryRecordSize()));
    std::memcpy(memory, stored, static_cast<size_t>(fields.NullBitmapSize()));
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const TZDBFieldDef& field = fields.GetFieldDef(i);
        std::memcpy(memory + field.MemoryOffset, stored + field.Offset,
                    static_cast<size_t>(field.DataSize));
    }
}

void MemoryToStoredRecord(const TZDBFieldDefs& fields, const uint8_t* memory, uint8_t* stored) {
    // Zeroing first fills any stored bytes that no field covers with 0.
    std::memset(stored, 0, static_cast<size_t>(fields.RecordSize()));
    std::memcpy(stored, memory, static_cast<size_t>(fields.NullBitmapSize()));
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const TZDBFieldDef& field = fields.GetFieldDef(i);
        std::memcpy(stored + field.Offset, memory + field.MemoryOffset,
                    static_cast<size_t>(field.DataSize));
    }
}

TZDBVariant ReadFieldValue(const TZDBFieldDef& field, int32_t fieldNo, const uint8_t* record) {
    const uint8_t type = field.BaseFieldType;
    TZDBVariant value(type);
    // NULL, BLOB and empty text all give a variant of the field's type with no data set.
    if (IsFieldNull(record, fieldNo) || IsBaseBlobType(type)) return value;
    const uint8_t* data = record + field.MemoryOffset;
    const int32_t size = field.MemoryDataSize;
    if (IsBaseWideTextType(type)) {
        const size_t units = WideUnits(data, size);
        if (units == 0) return value;
        // Two extra zero bytes terminate the copy.
        std::vector<uint8_t> text(2 * units + 2, 0);
        std::memcpy(text.data(), data, 2 * units);
        value.SetData(text.data(), static_cast<int32_t>(text.size()), true, type);
    } else if (IsBaseTextType(type)) {
        // The last byte is kept for the terminator: a 10-byte field yields at most 9 characters.
        const size_t length = AnsiLength(data, size - 1);
        if (length == 0) return value;
        std::vector<uint8_t> text(length + 1, 0);
        std::memcpy(text.data(), data, length);
        value.SetData(text.data(), static_cast<int32_t>(text.size()), true, type);
    } else {
        value.SetData(data, size, true, type);
    }
    return value;
}

void WriteFieldValue(const TZDBFieldDef& field, int32_t fieldNo, const TZDBVariant& value,
                     uint8_t* record) {
    const uint8_t type = field.BaseFieldType;
    // A variant of another type is converted first; a conversion that gives NULL sets the null
    // bit.
    const TZDBVariant converted = value.DataType() == type ? value : value.ConvertedTo(type);
    if (converted.IsNull() || IsBaseBlobType(type)) {
        SetFieldNull(record, fieldNo, true);
        return;
    }
    uint8_t* data = record + field.MemoryOffset;
    const int32_t size = field.MemoryDataSize;
    // Zeroing the field first terminates any shorter text.
    std::memset(data, 0, static_cast<size_t>(size));
    // For wide text of size 10 and a value of size 14, count is min(12, 8) & ~1 = 8 bytes, four
    // units, leaving the last two bytes zero; for Ansi text count is at most size - 1.
    int32_t count = std::min(converted.Size(), size);
    // Text keeps room for its terminator.
    if (IsBaseWideTextType(type))
        count = std::min(converted.Size() - 2, size - 2) & ~1;
    else if (IsBaseTextType(type))
        count = std::min(converted.Size() - 1, size - 1);
    // A value smaller than its terminator makes count negative, so nothing is copied.
    if (count > 0) std::memcpy(data, converted.Data(), static_cast<size_t>(count));
    SetFieldNull(record, fieldNo, false);
}
