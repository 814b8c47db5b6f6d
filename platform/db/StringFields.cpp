/*
 * Converts between a field's stored record bytes and UTF-8 text, using the code page in
 * single-byte fields and UTF-16 in wide ones; the single-byte field's other typed accessors all go
 * through GetAsString or SetAsStringValue.
 */
#include "platform/db/StringFields.h"

#include "platform/db/DBConsts.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateTimeText.h"
#include "platform/text/NumberText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using namespace DBConsts;

TStringField::TStringField(TComponent* owner, TFieldType type) : TField(owner, type, 20) {}

bool TStringField::GetValue(std::string& value) {
    // The buffer is DataSize bytes, Size characters plus the terminator; a false GetData means
    // there is no value.
    std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
    if (!GetData(buffer.data())) return false;
    // The terminator is trusted only within the field's size.
    value = AnsiToUtf8(std::string_view(buffer.data(), strnlen(buffer.data(), buffer.size() - 1)));
    return true;
}

std::string TStringField::GetAsString() {
    std::string value;
    return GetValue(value) ? value : std::string();
}

void TStringField::SetAsStringValue(const std::string& value) {
    std::string ansi = Utf8ToAnsi(value);
    std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
    // Only Size bytes are copied, so the last byte stays zero; with Size 20 a 25-byte text keeps
    // its first 20 bytes and byte 20 is the terminator.
    std::memcpy(buffer.data(), ansi.data(), std::min(ansi.size(), static_cast<size_t>(Size())));
    SetData(buffer.data());
}

int64_t TStringField::GetAsLargeInt() {
    std::string s = GetAsString();
    int64_t value;
    if (!TryStrToInt64(s, value)) DatabaseErrorFmt(SInvalidInteger, {s});
    return value;
}

int32_t TStringField::GetAsInteger() {
    int64_t value = GetAsLargeInt();
    // The error quotes the text: "3000000000" parses as int64 but raises here.
    if (value < INT32_MIN || value > INT32_MAX) DatabaseErrorFmt(SInvalidInteger, {GetAsString()});
    return static_cast<int32_t>(value);
}

void TStringField::SetAsIntegerValue(int32_t value) {
    SetAsStringValue(std::to_string(value));
}
void TStringField::SetAsLargeIntValue(int64_t value) {
    SetAsStringValue(std::to_string(value));
}

double TStringField::GetAsFloat() {
    std::string s = GetAsString();
    long double value;
    if (!TryTextToFloat(s, FormatSettings().DecimalSeparator, value))
        DatabaseErrorFmt(SInvalidFloat, {s});
    return static_cast<double>(value);
}

void TStringField::SetAsFloatValue(double value) {
    SetAsStringValue(FloatToStr(value));
}

bool TStringField::GetAsBoolean() {
    std::string s = GetAsString();
    // Only the first character counts: "yes" and "T" are true, while "F" and the empty text are
    // false, matching the "T"/"F" this class writes.
    return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

void TStringField::SetAsBooleanValue(bool value) {
    SetAsStringValue(value ? "T" : "F");
}

TDateTime TStringField::GetAsDateTime() {
    std::string s = GetAsString();
    TDateTime value;
    if (!TryStrToDateTime(s, value)) DatabaseErrorFmt(SInvalidDateTime, {s});
    return value;
}

void TStringField::SetAsDateTimeValue(TDateTime value) {
    SetAsStringValue(DateTimeToStr(value));
}

TVariant TStringField::GetAsVariant() {
    std::string value;
    return GetValue(value) ? TVariant(std::move(value)) : TVariant::Null();
}

TGuidField::TGuidField(TComponent* owner) : TStringField(owner, ftGuid) {
    // The size is set after construction, replacing the default of 20.
    SetSize(38);
}

TWideStringField::TWideStringField(TComponent* owner) : TField(owner, ftWideString, 20) {}

std::u16string TWideStringField::AsWideString() {
    // Fields of the usual widths are read through the stack: a record's texts are read for
    // every row a listing shows.
    constexpr size_t kOnStack = 256;
    const auto size = static_cast<size_t>(Size());
    std::array<char16_t, kOnStack + 1> small{};
    std::vector<char16_t> large;
    char16_t* buffer = small.data();
    // Up to 256 units the array, Size + 1 units, holds the value and its terminator; larger sizes
    // get a heap buffer of the same shape.
    if (size > kOnStack) {
        large.assign(size + 1, u'\0');
        buffer = large.data();
    }
    if (!GetData(buffer)) return {};
    size_t length = 0;
    // The scan stops at Size even when no terminator is found.
    while (length < size && buffer[length] != u'\0')
        ++length;
    return std::u16string(buffer, length);
}

void TWideStringField::SetAsWideString(const std::u16string& value) {
    std::vector<char16_t> buffer(static_cast<size_t>(Size()) + 1, u'\0');
    // Longer texts are cut to Size units; the extra zero unit stays as the terminator.
    std::copy_n(value.begin(), std::min(value.size(), static_cast<size_t>(Size())), buffer.begin());
    SetData(buffer.data());
}

std::string TWideStringField::GetAsString() {
    return WideToUtf8(AsWideString());
}

void TWideStringField::SetAsStringValue(const std::string& value) {
    SetAsWideString(Utf8ToWide(value));
}

TVariant TWideStringField::GetAsVariant() {
    // NULL is checked first so that it stays distinct from the empty text.
    if (IsNull()) return TVariant::Null();
    return TVariant(AsWideString());
}

void TWideStringField::SetAsVariantValue(const TVariant& value) {
    // Both NULL and Empty variants clear the field rather than store an empty text.
    if (value.IsNullOrEmpty())
        Clear();
    else
        SetAsWideString(value.AsWideString());
}
