/*
 * Holds a typed value as raw bytes that are either owned in owned_ or borrowed from elsewhere
 * (dataIsReference_), with a null flag that is 0 while data is stored and 255 after Clear. Setters
 * encode native numbers, dates and texts into little-endian bytes and pass them to SetNative.
 * SetNative stores the bytes directly when the type matches and otherwise converts them with
 * ConvertValueData into the value's current type. Getters build a converted copy in the requested
 * type and decode it, raising 30016 on NULL. Copying duplicates the bytes, while moving hands over
 * the buffer and leaves the source without data.
 */
#include "engine/values/ZDBVariant.h"

#include "engine/base/ZDBException.h"
#include "engine/values/ValueBytes.h"
#include "engine/values/ValueConversion.h"
#include "platform/text/CodePage.h"

#include <cstring>
#include <utility>

using namespace zdb;

namespace {

// Shared by every typed getter and raised both before and after conversion.
[[noreturn]] void ThrowValueIsNull() {
    throw EZDBException("Value is Null", 30016);
}

} // namespace

// Folds compare codes into a sign: a NULL left operand orders as less, a NULL right operand as
// greater, and every other code, equality included, gives 0.
int CompareResultSign(int compareResult) {
    switch (compareResult) {
    case zcrLess:
    case zcrLeftNull:
        return -1;
    case zcrGreater:
    case zcrRightNull:
        return 1;
    default:
        return 0;
    }
}

TZDBVariant::TZDBVariant(uint8_t dataType) : dataType_(dataType) {}

// Always copies the bytes, even when other only borrows them, so a copy never depends on the
// lifetime of another buffer.
TZDBVariant::TZDBVariant(const TZDBVariant& other) {
    Assign(other, true);
}

// Delegates to move assignment, which takes every field from other.
TZDBVariant::TZDBVariant(TZDBVariant&& other) noexcept {
    *this = std::move(other);
}

TZDBVariant& TZDBVariant::operator=(const TZDBVariant& other) {
    if (this != &other) Assign(other, true);
    return *this;
}

// A borrowed pointer stays borrowed in the target. The source keeps its type but loses its data
// and gets flag 255.
TZDBVariant& TZDBVariant::operator=(TZDBVariant&& other) noexcept {
    if (this != &other) {
        dataType_ = other.dataType_;
        nullFlag_ = other.nullFlag_;
        dataIsReference_ = other.dataIsReference_;
        size_ = other.size_;
        data_ = other.data_;
        owned_ = std::move(other.owned_);
        other.data_ = nullptr;
        other.size_ = 0;
        other.dataIsReference_ = false;
        other.nullFlag_ = 255;
    }
    return *this;
}

TZDBVariant::~TZDBVariant() = default;

// Drops owned or borrowed data but leaves the type and the null flag alone, so every caller sets
// those itself.
void TZDBVariant::ReleaseData() {
    owned_.reset();
    data_ = nullptr;
    size_ = 0;
    dataIsReference_ = false;
}

// Leaves a NULL value that still carries dataType.
void TZDBVariant::Clear(uint8_t dataType) {
    ReleaseData();
    dataType_ = dataType;
    nullFlag_ = 255;
}

// Takes ownership of buffer. A null buffer leaves the value NULL (flag 255) instead of pointing
// nowhere with flag 0.
void TZDBVariant::Adopt(std::unique_ptr<uint8_t[]> buffer, int32_t size, uint8_t dataType) {
    owned_ = std::move(buffer);
    data_ = owned_.get();
    size_ = size;
    dataIsReference_ = false;
    dataType_ = dataType;
    nullFlag_ = data_ ? 0 : 255;
}

// With copy false the value borrows other's bytes, so the memory behind them must outlive this
// value. When other has no data, only its type and null flag are taken.
void TZDBVariant::Assign(const TZDBVariant& other, bool copy) {
    if (this == &other) return;
    if (!other.data_) {
        Clear(other.dataType_);
        nullFlag_ = other.nullFlag_;
        return;
    }
    if (copy) {
        // At least one byte is allocated, so a zero-size value still gets a non-null pointer and
        // Adopt marks it non-NULL; for size 0, new uint8_t[1] is made and memcpy copies nothing.
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[other.size_ > 0 ? other.size_ : 1]);
        std::memcpy(buffer.get(), other.data_, static_cast<size_t>(other.size_));
        Adopt(std::move(buffer), other.size_, other.dataType_);
    } else {
        ReleaseData();
        data_ = other.data_;
        size_ = other.size_;
        dataIsReference_ = true;
        dataType_ = other.dataType_;
    }
    // Overrides the flag that Adopt derived, so the copy keeps other's exact flag.
    nullFlag_ = other.nullFlag_;
}

// A null buffer or a negative size gives NULL of dataType. With copy false the caller's buffer is
// borrowed and must stay alive while the value uses it.
void TZDBVariant::SetData(const void* buffer, int32_t size, bool copy, uint8_t dataType) {
    if (!buffer || size < 0) {
        Clear(dataType);
        return;
    }
    if (copy) {
        std::unique_ptr<uint8_t[]> owned(new uint8_t[size > 0 ? size : 1]);
        std::memcpy(owned.get(), buffer, static_cast<size_t>(size));
        Adopt(std::move(owned), size, dataType);
    } else {
        ReleaseData();
        data_ = static_cast<const uint8_t*>(buffer);
        size_ = size;
        dataIsReference_ = true;
        dataType_ = dataType;
        nullFlag_ = 0;
    }
}

// Returns false without touching buffer for NULL and for text holding only its terminator. A
// negative maximum disables the size check, and the size check comes before the empty-text check,
// so an oversized empty text still raises 20056.
bool TZDBVariant::GetData(void* buffer, int32_t maximum) const {
    if (IsNull()) return false;
    if (maximum >= 0 && size_ > maximum) throw EZDBException("Buffer size exceeded", 20056);
    if (IsText() && StringLength() <= 0) return false;
    std::memcpy(buffer, data_, static_cast<size_t>(size_));
    return true;
}

// Length without the terminator, in UTF-16 units for wide texts: a wide value of 8 bytes gives 8 /
// 2 - 1 = 3, and a single-byte value of 4 bytes gives 3. The result is -1 for NULL or non-text.
int32_t TZDBVariant::StringLength() const {
    if (IsNull() || !IsText()) return -1;
    return IsWideText() ? size_ / 2 - 1 : size_ - 1;
}

// The same type yields a borrowing copy with no byte copy, so the result is only usable while this
// value keeps its data unchanged.
TZDBVariant TZDBVariant::ConvertedCopy(uint8_t dataType) const {
    if (dataType == dataType_) {
        TZDBVariant same;
        same.Assign(*this, false);
        return same;
    }
    return ConvertValueData(dataType_, data_, size_, dataType);
}

// A NULL value is only retyped. Otherwise the conversion finishes before the move assignment, so a
// failing cast leaves this value unchanged.
void TZDBVariant::ConvertTo(uint8_t dataType) {
    if (dataType == dataType_) return;
    if (IsNull()) {
        dataType_ = dataType;
        return;
    }
    TZDBVariant converted = ConvertValueData(dataType_, data_, size_, dataType);
    *this = std::move(converted);
}

// The target is the value's current type, or nativeType when that is bftUnknown. A value already
// typed SMALLINT that receives integer bytes is therefore converted into SMALLINT and keeps its
// type.
void TZDBVariant::SetNative(uint8_t nativeType, const void* bytes, int32_t size) {
    uint8_t target = dataType_ == bftUnknown ? nativeType : dataType_;
    if (target == nativeType) {
        // Owned fixed-size data of the same type is overwritten in place.
        if (owned_ && !dataIsReference_ && !IsBaseTextLikeType(target) && size_ == size) {
            std::memcpy(owned_.get(), bytes, static_cast<size_t>(size));
            nullFlag_ = 0;
            return;
        }
        // Makes a fresh owned copy, replacing any borrowed reference.
        SetData(bytes, size, true, target);
        return;
    }
    *this = ConvertValueData(nativeType, static_cast<const uint8_t*>(bytes), size, target);
}

// Typed getters: NULL raises "Value is Null"; another type is converted first.
#define ZDB_INTEGER_GETTER(Name, CType, Code)                                                      \
    CType TZDBVariant::Name() const {                                                              \
        if (IsNull()) ThrowValueIsNull();                                                          \
        TZDBVariant v = ConvertedCopy(Code);                                                       \
        if (v.IsNull()) ThrowValueIsNull();                                                        \
        return static_cast<CType>(LoadIntegerValue(Code, v.data_));                                \
    }

// Each getter reads in place when the type already matches, since ConvertedCopy then only borrows.
// The second NULL check covers a conversion whose result is NULL.
ZDB_INTEGER_GETTER(AsShortint, int8_t, bftShortint)
ZDB_INTEGER_GETTER(AsSmallint, int16_t, bftSmallint)
ZDB_INTEGER_GETTER(AsInteger, int32_t, bftInteger)
ZDB_INTEGER_GETTER(AsLargeint, int64_t, bftLargeint)
ZDB_INTEGER_GETTER(AsByte, uint8_t, bftByte)
ZDB_INTEGER_GETTER(AsWord, uint16_t, bftWord)
ZDB_INTEGER_GETTER(AsCardinal, uint32_t, bftCardinal)
#undef ZDB_INTEGER_GETTER

#define ZDB_FLOAT_GETTER(Name, CType, Code)                                                        \
    CType TZDBVariant::Name() const {                                                              \
        if (IsNull()) ThrowValueIsNull();                                                          \
        TZDBVariant v = ConvertedCopy(Code);                                                       \
        if (v.IsNull()) ThrowValueIsNull();                                                        \
        return static_cast<CType>(LoadFloatValue(Code, v.data_));                                  \
    }

ZDB_FLOAT_GETTER(AsSingle, float, bftSingle)
ZDB_FLOAT_GETTER(AsDouble, double, bftFloat)
ZDB_FLOAT_GETTER(AsExtended, long double, bftExtended)
ZDB_FLOAT_GETTER(AsCurrency, double, bftCurrency)
#undef ZDB_FLOAT_GETTER

int32_t TZDBVariant::AsDateNumber() const {
    // Raw day number stored in the first four bytes, little-endian.
    if (IsNull()) ThrowValueIsNull();
    TZDBVariant v = ConvertedCopy(bftDate);
    if (v.IsNull()) ThrowValueIsNull();
    return LoadLE<int32_t>(v.data_);
}

// Milliseconds of the day, stored as four little-endian bytes.
int32_t TZDBVariant::AsTimeMs() const {
    if (IsNull()) ThrowValueIsNull();
    TZDBVariant v = ConvertedCopy(bftTime);
    if (v.IsNull()) ThrowValueIsNull();
    return LoadLE<int32_t>(v.data_);
}

// Day number at offset 0 and milliseconds at offset 4, the same layout SetAsTimeStamp writes.
TZDBTimeStamp TZDBVariant::AsTimeStamp() const {
    if (IsNull()) ThrowValueIsNull();
    TZDBVariant v = ConvertedCopy(bftDateTime);
    if (v.IsNull()) ThrowValueIsNull();
    return {LoadLE<int32_t>(v.data_), LoadLE<int32_t>(v.data_ + 4)};
}

// kNullDayNumber maps to 0. Any other day is shifted by DateDelta, so a day equal to DateDelta
// gives 0.0.
TDateTime TZDBVariant::AsDate() const {
    int32_t day = AsDateNumber();
    return day == kNullDayNumber ? 0 : static_cast<double>(day) - DateDelta;
}

TDateTime TZDBVariant::AsTime() const {
    // A fraction of a day: half of MSecsPerDay gives 0.5.
    return static_cast<double>(AsTimeMs()) / MSecsPerDay;
}

TDateTime TZDBVariant::AsDateTime() const {
    TZDBTimeStamp stamp = AsTimeStamp();
    // Without a date the value is the time of day alone.
    if (stamp.DayNumber == kNullDayNumber)
        return static_cast<double>(stamp.Milliseconds) / MSecsPerDay;
    return TimeStampToDateTime({stamp.DayNumber, stamp.Milliseconds});
}

// Stored as int16, and any nonzero value counts as true.
bool TZDBVariant::AsLogical() const {
    if (IsNull()) ThrowValueIsNull();
    TZDBVariant v = ConvertedCopy(bftLogical);
    if (v.IsNull()) ThrowValueIsNull();
    return LoadLE<int16_t>(v.data_) != 0;
}

// NULL gives an empty string here rather than an error. Text-like and BLOB data are read directly,
// and a code-page failure is reported as cast error 30051 to STRING; other types are converted to
// STRING first.
std::string TZDBVariant::AsAnsiString() const {
    if (IsNull()) return {};
    if (IsBaseTextLikeType(dataType_) || dataType_ == bftBlob) {
        try {
            return TextAsAnsi(dataType_, data_, size_);
        } catch (const ECodePageError&) {
            ThrowCastError(30051, dataType_, bftString);
        }
    }
    TZDBVariant v = ConvertedCopy(bftString);
    return TextAsAnsi(bftString, v.data_, v.size_);
}

// Reads text-like and BLOB data directly as UTF-16 and converts other types to WIDESTRING first;
// NULL gives an empty string.
std::u16string TZDBVariant::AsWideString() const {
    if (IsNull()) return {};
    if (IsBaseTextLikeType(dataType_) || dataType_ == bftBlob)
        return TextAsWide(dataType_, data_, size_);
    TZDBVariant v = ConvertedCopy(bftWideString);
    return TextAsWide(bftWideString, v.data_, v.size_);
}

// Returns UTF-8: wide types are decoded from UTF-16 and single-byte types through the code page.
std::string TZDBVariant::AsString() const {
    if (IsNull()) return {};
    if (IsBaseTextLikeType(dataType_) || dataType_ == bftBlob) {
        if (IsBaseWideTextLikeType(dataType_))
            return WideToUtf8(TextAsWide(dataType_, data_, size_));
        return AnsiToUtf8(TextAsAnsi(dataType_, data_, size_));
    }
    // Through UTF-16, so that a locale's date or number text never has to fit the code page.
    return WideToUtf8(AsWideString());
}

#define ZDB_INTEGER_SETTER(Name, CType, Code)                                                      \
    void TZDBVariant::Name(CType value) {                                                          \
        uint8_t raw[8];                                                                            \
        StoreIntegerValue(Code, raw, value);                                                       \
        SetNative(Code, raw, FixedValueSize(Code));                                                \
    }

// Each setter encodes into a stack buffer and passes FixedValueSize bytes to SetNative, so a typed
// value keeps its type, and SetAsSmallint(300) on a SHORTINT value fails in ConvertValueData
// instead of wrapping.
ZDB_INTEGER_SETTER(SetAsShortint, int8_t, bftShortint)
ZDB_INTEGER_SETTER(SetAsSmallint, int16_t, bftSmallint)
ZDB_INTEGER_SETTER(SetAsInteger, int32_t, bftInteger)
ZDB_INTEGER_SETTER(SetAsLargeint, int64_t, bftLargeint)
ZDB_INTEGER_SETTER(SetAsByte, uint8_t, bftByte)
ZDB_INTEGER_SETTER(SetAsWord, uint16_t, bftWord)
ZDB_INTEGER_SETTER(SetAsCardinal, uint32_t, bftCardinal)
#undef ZDB_INTEGER_SETTER

#define ZDB_FLOAT_SETTER(Name, CType, Code)                                                        \
    void TZDBVariant::Name(CType value) {                                                          \
        uint8_t raw[10];                                                                           \
        StoreFloatValue(Code, raw, value);                                                         \
        SetNative(Code, raw, FixedValueSize(Code));                                                \
    }

ZDB_FLOAT_SETTER(SetAsSingle, float, bftSingle)
ZDB_FLOAT_SETTER(SetAsDouble, double, bftFloat)
ZDB_FLOAT_SETTER(SetAsExtended, long double, bftExtended)
ZDB_FLOAT_SETTER(SetAsCurrency, double, bftCurrency)
#undef ZDB_FLOAT_SETTER

void TZDBVariant::SetAsDateNumber(int32_t dayNumber) {
    // Stored unchanged, so no DateDelta shift is applied here.
    uint8_t raw[4];
    StoreLE(raw, dayNumber);
    SetNative(bftDate, raw, 4);
}

void TZDBVariant::SetAsTimeMs(int32_t milliseconds) {
    uint8_t raw[4];
    StoreLE(raw, milliseconds);
    SetNative(bftTime, raw, 4);
}

// Same layout that AsTimeStamp reads: day at offset 0, milliseconds at offset 4.
void TZDBVariant::SetAsTimeStamp(const TZDBTimeStamp& value) {
    uint8_t raw[8];
    StoreLE(raw, value.DayNumber);
    StoreLE(raw + 4, value.Milliseconds);
    SetNative(bftDateTime, raw, 8);
}

// Only the date half of the timestamp is kept, so any time of day is dropped.
void TZDBVariant::SetAsDate(TDateTime value) {
    SetAsDateNumber(DateTimeToTimeStamp(value).Date);
}

// Only the time half is kept, so the date part is dropped.
void TZDBVariant::SetAsTime(TDateTime value) {
    SetAsTimeMs(DateTimeToTimeStamp(value).Time);
}

void TZDBVariant::SetAsDateTime(TDateTime value) {
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    SetAsTimeStamp({stamp.Date, stamp.Time});
}

// True is stored as -1, with all bits set, and false as 0.
void TZDBVariant::SetAsLogical(bool value) {
    uint8_t raw[2];
    StoreLE<int16_t>(raw, value ? -1 : 0);
    SetNative(bftLogical, raw, 2);
}

// Empty text becomes NULL of the current type, or of STRING when the type is unknown, never a
// zero-length text. SetNative copies or converts the bytes of text, so the temporary may go out of
// scope on return.
void TZDBVariant::SetAsAnsiString(std::string_view ansi) {
    if (ansi.empty()) {
        Clear(dataType_ == bftUnknown ? uint8_t{bftString} : dataType_);
        return;
    }
    TZDBVariant text = MakeAnsiText(bftString, ansi);
    SetNative(bftString, text.data_, text.size_);
}

// Same empty-text rule as SetAsAnsiString, with WIDESTRING as the fallback type.
void TZDBVariant::SetAsWideString(std::u16string_view value) {
    if (value.empty()) {
        Clear(dataType_ == bftUnknown ? uint8_t{bftWideString} : dataType_);
        return;
    }
    TZDBVariant text = MakeWideText(bftWideString, value);
    SetNative(bftWideString, text.data_, text.size_);
}

// Non-wide values go through the code page. Characters it cannot hold raise 30051, reported as a
// cast from WIDESTRING to the value's type.
void TZDBVariant::SetAsString(std::string_view utf8) {
    // Wide values take the text without a detour through the code page.
    if (IsBaseWideTextLikeType(dataType_)) {
        SetAsWideString(Utf8ToWide(utf8));
        return;
    }
    std::string ansi;
    try {
        ansi = Utf8ToAnsi(utf8);
    } catch (const ECodePageError&) {
        ThrowCastError(30051, bftWideString,
                       dataType_ == bftUnknown ? uint8_t{bftString} : dataType_);
    }
    SetAsAnsiString(ansi);
}

// Each factory applies one setter to a default-constructed value, so the result's type follows
// SetNative's rule for that value's initial type.
TZDBVariant TZDBVariant::FromInteger(int32_t value) {
    TZDBVariant v;
    v.SetAsInteger(value);
    return v;
}

TZDBVariant TZDBVariant::FromLargeint(int64_t value) {
    TZDBVariant v;
    v.SetAsLargeint(value);
    return v;
}

TZDBVariant TZDBVariant::FromDouble(double value) {
    TZDBVariant v;
    v.SetAsDouble(value);
    return v;
}

TZDBVariant TZDBVariant::FromLogical(bool value) {
    TZDBVariant v;
    v.SetAsLogical(value);
    return v;
}

// Text that fails the code page raises 30051, as in SetAsString.
TZDBVariant TZDBVariant::FromString(std::string_view utf8) {
    TZDBVariant v;
    v.SetAsString(utf8);
    return v;
}

TZDBVariant TZDBVariant::FromWideString(std::u16string_view value) {
    TZDBVariant v;
    v.SetAsWideString(value);
    return v;
}

TZDBVariant TZDBVariant::FromDateTime(TDateTime value) {
    TZDBVariant v;
    v.SetAsDateTime(value);
    return v;
}
