/*
 * Moves field values between a cursor's engine record and the dataset framework's record form.
 * ReadRecordField checks the visible field number, tests the NULL flag under the table field
 * number, reads the engine value and lays it out in the framework slot through StoreValue.
 * WriteRecordField goes the other way: ValueOf builds an engine value from the framework bytes and
 * the engine stores it, or a null input sets the NULL flag. Both functions map the visible number
 * to the table's field through the cursor on every call.
 */
#include "client/DataSetFieldData.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "engine/tables/FieldData.h"
#include "platform/db/DateTimeFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using zdb::LoadLE;
using zdb::StoreLE;

namespace {

// Checks the number against the cursor's visible definitions, raising with the caller's code, then
// returns the table's definition that the cursor maps it to.
const TZDBFieldDef& FieldOf(const TZDBCursor& cursor, int32_t fieldNo, int32_t errorCode) {
    const int32_t count = cursor.FieldDefs().Count();
    if (fieldNo < 0 || fieldNo >= count)
        throw EZDBException(errorCode, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, count});
    return cursor.TableFieldDefs().GetFieldDef(cursor.TableFieldNo(fieldNo));
}

// A text of `bytes` into a zero-terminated slot of `size` characters of `unit` bytes each.
void StoreText(void* out, const std::string& bytes, int32_t size, size_t unit) {
    const size_t capacity = static_cast<size_t>(size) * unit;
    // Rounds down to whole characters, so an odd byte of a wide text is dropped: 5 bytes with unit
    // 2 and size 10 give capacity 20 and count 4.
    const size_t count = std::min(bytes.size(), capacity) / unit * unit;
    auto* target = static_cast<uint8_t*>(out);
    std::memcpy(target, bytes.data(), count);
    // The fill runs to capacity plus one unit, so the slot must hold size + 1 characters; the last
    // one is the terminator, e.g. 22 bytes for size 10 and unit 2.
    std::fill(target + count, target + capacity + unit, uint8_t{0});
}

void StoreValue(const TZDBVariant& value, TFieldType type, int32_t size, void* out) {
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
        StoreText(out, value.AsAnsiString(), size, 1);
        break;
    case ftWideString: {
        std::u16string text = value.AsWideString();
        // Wide text becomes little-endian bytes, two per character, so StoreText handles both
        // widths alike.
        std::string bytes(text.size() * 2, '\0');
        for (size_t i = 0; i < text.size(); ++i)
            StoreLE<uint16_t>(&bytes[2 * i], text[i]);
        StoreText(out, bytes, size, 2);
        break;
    }
    case ftSmallint:
    case ftBoolean:
        // A logical is kept as a 16-bit 0 or 1, the same slot width as a smallint.
        StoreLE<int16_t>(out, type == ftBoolean ? int16_t{value.AsLogical()}
                                                : static_cast<int16_t>(value.AsSmallint()));
        break;
    case ftWord:
        StoreLE<uint16_t>(out, value.AsWord());
        break;
    case ftInteger:
    case ftAutoInc:
        StoreLE<int32_t>(out, value.AsInteger());
        break;
    case ftLargeint:
        StoreLE<int64_t>(out, value.AsLargeint());
        break;
    case ftFloat:
    case ftBCD:
        StoreLE<double>(out, value.AsDouble());
        break;
    case ftCurrency:
        StoreLE<double>(out, value.AsCurrency());
        break;
    case ftDate:
        StoreLE<int32_t>(out, value.AsDateNumber());
        break;
    case ftTime:
        StoreLE<int32_t>(out, value.AsTimeMs());
        break;
    case ftDateTime: {
        TZDBTimeStamp stamp = value.AsTimeStamp();
        StoreLE<double>(out,
                        static_cast<double>(stamp.DayNumber) * MSecsPerDay + stamp.Milliseconds);
        break;
    }
    case ftTimeStamp: {
        TSQLTimeStamp stamp = DateTimeToSQLTimeStamp(value.AsDateTime());
        std::memcpy(out, &stamp, sizeof stamp);
        break;
    }
    case ftBytes:
    case ftVarBytes: {
        auto* target = static_cast<uint8_t*>(out);
        // The 2-byte prefix always holds the field's full size; the data follows it and is
        // zero-padded up to size.
        if (type == ftVarBytes) {
            StoreLE<uint16_t>(target, static_cast<uint16_t>(size));
            target += 2;
        }
        const int32_t count = std::min(value.Size(), size);
        // max(count, 0) keeps a negative engine size from becoming a huge copy length.
        std::memcpy(target, value.Data(), static_cast<size_t>(std::max(count, 0)));
        std::fill(target + std::max(count, 0), target + size, uint8_t{0});
        break;
    }
    default:
        break;
    }
}

// The framework form of a value, as an engine value of the nearest kind; the engine converts it
// to the stored type.
TZDBVariant ValueOf(TFieldType type, int32_t size, const void* in) {
    const auto* bytes = static_cast<const uint8_t*>(in);
    TZDBVariant value;
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid: {
        // Searches size + 1 bytes, the slot including its terminator; with no zero found, the full
        // size is taken.
        const void* end = std::memchr(bytes, 0, static_cast<size_t>(size) + 1);
        size_t length = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes)
                            : static_cast<size_t>(size);
        value.Clear(bftString);
        value.SetAsAnsiString(std::string_view(reinterpret_cast<const char*>(bytes), length));
        break;
    }
    case ftWideString: {
        std::u16string text;
        // Reading stops at the first zero character or after size characters, whichever comes
        // first.
        for (int32_t i = 0; i < size; ++i) {
            char16_t unit = LoadLE<uint16_t>(bytes + 2 * i);
            if (unit == 0) break;
            text.push_back(unit);
        }
        value = TZDBVariant::FromWideString(text);
        break;
    }
    case ftSmallint:
        value = TZDBVariant::FromLargeint(LoadLE<int16_t>(bytes));
        break;
    case ftBoolean:
        value = TZDBVariant::FromLogical(LoadLE<int16_t>(bytes) != 0);
        break;
    case ftWord:
        value = TZDBVariant::FromLargeint(LoadLE<uint16_t>(bytes));
        break;
    case ftInteger:
    case ftAutoInc:
        value = TZDBVariant::FromLargeint(LoadLE<int32_t>(bytes));
        break;
    case ftLargeint:
        value = TZDBVariant::FromLargeint(LoadLE<int64_t>(bytes));
        break;
    case ftFloat:
    case ftBCD:
        value = TZDBVariant::FromDouble(LoadLE<double>(bytes));
        break;
    case ftCurrency:
        value.Clear(bftCurrency);
        value.SetAsCurrency(LoadLE<double>(bytes));
        break;
    case ftDate:
        value.Clear(bftDate);
        value.SetAsDateNumber(LoadLE<int32_t>(bytes));
        break;
    case ftTime:
        value.Clear(bftTime);
        value.SetAsTimeMs(LoadLE<int32_t>(bytes));
        break;
    case ftDateTime: {
        const double ms = LoadLE<double>(bytes);
        // Floor keeps the millisecond part between 0 and a day, even before day 0: −1 ms gives day
        // −1 and 86399999 ms; 172800500 gives day 2 and 500.
        const double day = std::floor(ms / MSecsPerDay);
        value.Clear(bftDateTime);
        value.SetAsTimeStamp(
            {static_cast<int32_t>(day), static_cast<int32_t>(std::lround(ms - day * MSecsPerDay))});
        break;
    }
    case ftTimeStamp: {
        TSQLTimeStamp stamp;
        std::memcpy(&stamp, bytes, sizeof stamp);
        value = TZDBVariant::FromDateTime(SQLTimeStampToDateTime(stamp));
        break;
    }
    case ftBytes:
        value.SetData(bytes, size, true, bftBytes);
        break;
    case ftVarBytes:
        // The length comes from the 2-byte prefix, capped at the field size, so a corrupt prefix
        // cannot read past the slot.
        value.SetData(bytes + 2, std::min<int32_t>(LoadLE<uint16_t>(bytes), size), true,
                      bftVarBytes);
        break;
    default:
        break;
    }
    return value;
}

} // namespace

bool ReadRecordField(const TZDBCursor& cursor, int32_t fieldNo, const uint8_t* record,
                     TFieldType type, int32_t size, void* out) {
    const TZDBFieldDef& field = FieldOf(cursor, fieldNo, 10000);
    const int32_t tableNo = cursor.TableFieldNo(fieldNo);
    // The NULL flag is kept by table field number, not the visible one.
    if (IsFieldNull(record, tableNo)) return false;
    // Without an output buffer, or for a BLOB field, only presence is reported; BLOB content is
    // not copied into the slot here.
    if (out == nullptr || IsBaseBlobType(field.BaseFieldType)) return true;
    TZDBVariant value = ReadFieldValue(field, tableNo, record);
    // A stored empty text reads as an empty value, not as a missing one.
    if (value.IsNull()) {
        // Only the terminator is written: one byte, or two for a wide text.
        std::memset(out, 0, type == ftWideString ? 2 : 1);
        return true;
    }
    StoreValue(value, type, size, out);
    return true;
}

void WriteRecordField(const TZDBCursor& cursor, int32_t fieldNo, uint8_t* record, TFieldType type,
                      int32_t size, const void* in) {
    const TZDBFieldDef& field = FieldOf(cursor, fieldNo, 10004);
    const int32_t tableNo = cursor.TableFieldNo(fieldNo);
    // Only the NULL flag is set; the stored value bytes are left as they are.
    if (in == nullptr) {
        SetFieldNull(record, tableNo, true);
        return;
    }
    // ValueOf chooses an engine value of the nearest kind, and WriteFieldValue stores it under the
    // table field number.
    WriteFieldValue(field, tableNo, ValueOf(type, size, in), record);
}
