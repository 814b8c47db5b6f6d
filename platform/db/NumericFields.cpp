/*
 * Implements the integer, large-integer, float, currency and Boolean fields over their record
 * forms. Each class reads through a private GetValue or GetData that reports NULL, and funnels its
 * setters into one writer. Integers go to SetAsIntegerValue after a range check, large integers to
 * SetAsLargeIntValue and floats to SetAsFloatValue. Integer texts are parsed as int64 first, so an
 * out-of-range number raises the range error rather than a parse error.
 */
#include "platform/db/NumericFields.h"

#include "platform/db/DBConsts.h"
#include "platform/text/CaseMap.h"
#include "platform/text/NumberText.h"

#include <cmath>
#include <cstring>

using namespace DBConsts;

namespace {

// Round half to even and report whether the result fits an int64.
bool RoundToInt64(double value, int64_t& result) {
    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4; the upper bound is
    // exclusive because 2^63 does not fit an int64, and the negated test also rejects NaN.
    double r = std::nearbyint(value);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return false;
    result = static_cast<int64_t>(r);
    return true;
}

} // namespace

// --- TIntegerField ----------------------------------------------------------------------------

TIntegerField::TIntegerField(TComponent* owner, TFieldType type, int32_t minRange, int32_t maxRange)
    : TField(owner, type), minRange_(minRange), maxRange_(maxRange) {}

int TIntegerField::DataSize() const {
    return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4;
}

bool TIntegerField::GetValue(int32_t& value) {
    // Zeroed and sized for the widest form; the 2-byte types use the first two bytes, so bytes FF
    // FF read as -1 for ftSmallint and 65535 for ftWord.
    uint8_t buffer[4] = {};
    if (!GetData(buffer)) return false;
    if (DataType() == ftSmallint) {
        int16_t v;
        std::memcpy(&v, buffer, 2);
        value = v;
    } else if (DataType() == ftWord) {
        uint16_t v;
        std::memcpy(&v, buffer, 2);
        value = v;
    } else {
        std::memcpy(&value, buffer, 4);
    }
    return true;
}

void TIntegerField::CheckRange(double value) const {
    // MinValue and MaxValue both zero means no own range, so the type's range from the constructor
    // applies; the negated comparison also rejects NaN.
    bool own = minValue_ != 0 || maxValue_ != 0;
    double min = own ? minValue_ : minRange_;
    double max = own ? maxValue_ : maxRange_;
    if (!(value >= min && value <= max)) RangeError(value, min, max);
}

std::string TIntegerField::GetAsString() {
    int32_t value;
    return GetValue(value) ? std::to_string(value) : std::string();
}

void TIntegerField::SetAsStringValue(const std::string& value) {
    if (value.empty()) return Clear();
    int64_t v;
    // Parsing to int64 lets "9999999999" reach CheckRange and raise the range error instead of the
    // invalid-integer one.
    if (!TryStrToInt64(value, v)) DatabaseErrorFmt(SInvalidIntegerValue, {value, DisplayName()});
    SetAsLargeIntValue(v);
}

int32_t TIntegerField::GetAsInteger() {
    int32_t value;
    return GetValue(value) ? value : 0;
}

void TIntegerField::SetAsIntegerValue(int32_t value) {
    // The range is checked on the int32 before it is cut to the record's 2 or 4 bytes.
    CheckRange(value);
    uint8_t buffer[4];
    if (DataType() == ftSmallint) {
        int16_t v = static_cast<int16_t>(value);
        std::memcpy(buffer, &v, 2);
    } else if (DataType() == ftWord) {
        uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(buffer, &v, 2);
    } else {
        std::memcpy(buffer, &value, 4);
    }
    SetData(buffer);
}

void TIntegerField::SetAsLargeIntValue(int64_t value) {
    // Checked as a double first, so 2^40 raises rather than being truncated by the int32 cast.
    CheckRange(static_cast<double>(value));
    SetAsIntegerValue(static_cast<int32_t>(value));
}

double TIntegerField::GetAsFloat() {
    return GetAsInteger();
}

void TIntegerField::SetAsFloatValue(double value) {
    // Rounded before the check, so 2.5 is checked and stored as 2, while 1e20 raises the range
    // error.
    double r = std::nearbyint(value);
    CheckRange(r);
    SetAsIntegerValue(static_cast<int32_t>(r));
}

TVariant TIntegerField::GetAsVariant() {
    int32_t value;
    if (!GetValue(value)) return TVariant::Null();
    // The variant keeps the record's width and signedness.
    if (DataType() == ftSmallint) return TVariant(static_cast<int16_t>(value));
    if (DataType() == ftWord) return TVariant(static_cast<uint16_t>(value));
    return TVariant(value);
}

// --- TLargeintField ---------------------------------------------------------------------------

bool TLargeintField::GetValue(int64_t& value) {
    uint8_t buffer[8] = {};
    if (!GetData(buffer)) return false;
    std::memcpy(&value, buffer, 8);
    return true;
}

std::string TLargeintField::GetAsString() {
    int64_t value;
    return GetValue(value) ? std::to_string(value) : std::string();
}

void TLargeintField::SetAsStringValue(const std::string& value) {
    if (value.empty()) return Clear();
    int64_t v;
    if (!TryStrToInt64(value, v)) DatabaseErrorFmt(SInvalidIntegerValue, {value, DisplayName()});
    SetAsLargeIntValue(v);
}

int32_t TLargeintField::GetAsInteger() {
    int64_t value = GetAsLargeInt();
    // A stored 5000000000 raises the range error rather than being truncated.
    if (value < INT32_MIN || value > INT32_MAX)
        RangeError(static_cast<double>(value), INT32_MIN, INT32_MAX);
    return static_cast<int32_t>(value);
}

int64_t TLargeintField::GetAsLargeInt() {
    int64_t value;
    return GetValue(value) ? value : 0;
}

void TLargeintField::SetAsLargeIntValue(int64_t value) {
    // No range check: every int64 fits the 8-byte record.
    SetData(&value);
}

void TLargeintField::SetAsFloatValue(double value) {
    int64_t v;
    if (!RoundToInt64(value, v)) RangeError(value, -9223372036854775808.0, 9223372036854775807.0);
    SetAsLargeIntValue(v);
}

TVariant TLargeintField::GetAsVariant() {
    int64_t value;
    return GetValue(value) ? TVariant(value) : TVariant::Null();
}

// --- TFloatField ------------------------------------------------------------------------------

bool TFloatField::GetValue(double& value) {
    uint8_t buffer[8] = {};
    if (!GetData(buffer)) return false;
    std::memcpy(&value, buffer, 8);
    return true;
}

std::string TFloatField::GetAsString() {
    double value;
    return GetValue(value) ? FloatToStr(value) : std::string();
}

void TFloatField::SetAsStringValue(const std::string& value) {
    if (value.empty()) return Clear();
    long double v;
    // Parsed with the locale's decimal separator into long double, then narrowed to double.
    if (!TryTextToFloat(value, FormatSettings().DecimalSeparator, v))
        DatabaseErrorFmt(SInvalidFloatValue, {value, DisplayName()});
    SetAsFloatValue(static_cast<double>(v));
}

int32_t TFloatField::GetAsInteger() {
    int64_t value = GetAsLargeInt();
    if (value < INT32_MIN || value > INT32_MAX)
        RangeError(static_cast<double>(value), INT32_MIN, INT32_MAX);
    return static_cast<int32_t>(value);
}

int64_t TFloatField::GetAsLargeInt() {
    double value = GetAsFloat();
    int64_t v;
    // Half to even: 2.5 reads as 2. NULL reads as 0 through GetAsFloat, and NaN or a value beyond
    // int64 raises.
    if (!RoundToInt64(value, v)) RangeError(value, -9223372036854775808.0, 9223372036854775807.0);
    return v;
}

void TFloatField::SetAsLargeIntValue(int64_t value) {
    SetAsFloatValue(static_cast<double>(value));
}

double TFloatField::GetAsFloat() {
    double value;
    return GetValue(value) ? value : 0;
}

void TFloatField::SetAsFloatValue(double value) {
    // Only an own range is enforced; with both bounds zero any double, NaN included, is stored.
    if ((minValue_ != 0 || maxValue_ != 0) && !(value >= minValue_ && value <= maxValue_))
        RangeError(value, minValue_, maxValue_);
    SetData(&value);
}

TVariant TFloatField::GetAsVariant() {
    double value;
    return GetValue(value) ? TVariant(value) : TVariant::Null();
}

TVariant TCurrencyField::GetAsVariant() {
    // IsNull is asked first because GetAsFloat reads NULL as 0.
    if (IsNull()) return TVariant::Null();
    return TVariant::FromCurrency(GetAsFloat());
}

// --- TBooleanField ----------------------------------------------------------------------------

namespace {
constexpr const char* kTrueText = "True";
constexpr const char* kFalseText = "False";
} // namespace

std::string TBooleanField::GetAsString() {
    if (IsNull()) return {};
    return GetAsBoolean() ? kTrueText : kFalseText;
}

void TBooleanField::SetAsStringValue(const std::string& value) {
    // The empty text must be handled here, because as a zero-length prefix it would otherwise
    // match "False".
    if (value.empty()) return Clear();
    // Any case-insensitive prefix of True or False is accepted, so "t", "FAL" and "false" all
    // work; False is tried first.
    for (bool b : {false, true}) {
        std::string word = b ? kTrueText : kFalseText;
        if (value.size() <= word.size() && AnsiSameText(value, word.substr(0, value.size())))
            return SetAsBooleanValue(b);
    }
    DatabaseErrorFmt(SInvalidBoolValue, {value, DisplayName()});
}

bool TBooleanField::GetAsBoolean() {
    int16_t value = 0;
    // Stored as int16; any nonzero value reads true, and NULL reads false since GetData then
    // answers false.
    return GetData(&value) && value != 0;
}

void TBooleanField::SetAsBooleanValue(bool value) {
    int16_t v = value ? 1 : 0;
    SetData(&v);
}

TVariant TBooleanField::GetAsVariant() {
    int16_t value = 0;
    if (!GetData(&value)) return TVariant::Null();
    return TVariant(value != 0);
}
