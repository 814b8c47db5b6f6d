#pragma once
// TZDBVariant: the engine's one value type, a nullable byte buffer tagged with a base field type.
//
// How each type is held (little-endian):
//   CHAR, STRING           Windows-1250 text + zero byte, Size = length + 1
//   WIDECHAR, WIDESTRING   UTF-16 text + zero unit, Size = (length + 1) * 2
//   SHORTINT..CARDINAL     the integer in its width; SINGLE, FLOAT: IEEE; EXTENDED: the 80-bit
//                          x87 format in 10 bytes; CURRENCY: an IEEE double amount
//   DATE                   32-bit day number (1899-12-30 = 693594; INT32_MIN = the null day)
//   TIME                   32-bit milliseconds since midnight
//   DATETIME               day number, then milliseconds
//   BLOB, BYTES, VARBYTES  raw bytes; MEMO / WIDEMEMO: text bytes without terminator
//   LOGICAL                16-bit, 0 = false, written as 0xFFFF for true
//
// Texts cross the value's boundary as UTF-8 (AsString) or UTF-16 (AsWideString); AsAnsiString
// gives the stored code-page bytes. An empty text stores nothing: the value is NULL.
// A failed conversion leaves the value as it was.
#include "engine/values/BaseFieldType.h"
#include "platform/text/DateTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TStream;

// Results of Compare: the raw codes, before NULLs are folded.
enum TZDBCompareResult : int {
    zcrEqual = 0,
    zcrLess = 1,
    zcrGreater = 2,
    zcrLeftNull = 3,
    zcrRightNull = 4,
    zcrBothNull = 5,
};

// -1, 0 or +1 for sorting (NULL first).
int CompareResultSign(int compareResult);

struct TZDBTimeStamp {
    int32_t DayNumber;
    int32_t Milliseconds;
};

constexpr int32_t kNullDayNumber = INT32_MIN;

class TZDBVariant {
public:
    explicit TZDBVariant(uint8_t dataType = bftUnknown);
    TZDBVariant(const TZDBVariant& other);
    TZDBVariant(TZDBVariant&& other) noexcept;
    TZDBVariant& operator=(const TZDBVariant& other);
    TZDBVariant& operator=(TZDBVariant&& other) noexcept;
    ~TZDBVariant();

    uint8_t DataType() const { return dataType_; }
    int32_t Size() const { return size_; }
    const uint8_t* Data() const { return data_; }
    bool DataIsReference() const { return dataIsReference_; }
    uint8_t NullFlag() const { return nullFlag_; }
    bool IsNull() const { return nullFlag_ != 0 || data_ == nullptr; }

    // Frees owned data and sets the type; the value is NULL afterwards.
    void Clear(uint8_t dataType);
    void Clear() { Clear(dataType_); }
    void SetNull() { nullFlag_ = 255; }
    // Takes the other's type, size and null state; copy = false makes Data a reference to the
    // other's data (which must then outlive this value's use of it).
    void Assign(const TZDBVariant& other, bool copy = true);
    // Stores the bytes (copied, or referenced when copy is false); the value is not NULL.
    void SetData(const void* buffer, int32_t size, bool copy, uint8_t dataType);
    // NULL or empty text -> false; Size above a non-negative maximum raises "Buffer size
    // exceeded" (20056); otherwise copies Size bytes.
    bool GetData(void* buffer, int32_t maximum = -1) const;

    int8_t AsShortint() const;
    int16_t AsSmallint() const;
    int32_t AsInteger() const;
    int64_t AsLargeint() const;
    uint8_t AsByte() const;
    uint16_t AsWord() const;
    uint32_t AsCardinal() const;
    float AsSingle() const;
    double AsDouble() const;
    long double AsExtended() const;
    TDateTime AsDate() const;
    TDateTime AsTime() const;
    TDateTime AsDateTime() const;
    bool AsLogical() const;
    double AsCurrency() const;
    std::string AsString() const; // UTF-8
    std::u16string AsWideString() const;
    std::string AsAnsiString() const; // the single-byte text as stored (Windows-1250)
    int32_t AsDateNumber() const;
    int32_t AsTimeMs() const;
    TZDBTimeStamp AsTimeStamp() const;

    void SetAsShortint(int8_t value);
    void SetAsSmallint(int16_t value);
    void SetAsInteger(int32_t value);
    void SetAsLargeint(int64_t value);
    void SetAsByte(uint8_t value);
    void SetAsWord(uint16_t value);
    void SetAsCardinal(uint32_t value);
    void SetAsSingle(float value);
    void SetAsDouble(double value);
    void SetAsExtended(long double value);
    void SetAsDate(TDateTime value);
    void SetAsTime(TDateTime value);
    void SetAsDateTime(TDateTime value);
    void SetAsLogical(bool value);
    void SetAsCurrency(double value);
    void SetAsString(std::string_view utf8);
    void SetAsWideString(std::u16string_view value);
    void SetAsAnsiString(std::string_view ansi);
    void SetAsDateNumber(int32_t dayNumber);
    void SetAsTimeMs(int32_t milliseconds);
    void SetAsTimeStamp(const TZDBTimeStamp& value);

    // Changes the value's type, converting its data.
    void ConvertTo(uint8_t dataType);
    // A copy converted to dataType; this value is unchanged.
    TZDBVariant ConvertedTo(uint8_t dataType) const {
        TZDBVariant copy(*this);
        copy.ConvertTo(dataType);
        return copy;
    }

    // Characters of a text value; -1 for NULL or non-text values.
    int32_t StringLength() const;
    bool IsNumeric() const { return IsBaseNumericType(dataType_); }
    bool IsText() const { return IsBaseTextType(dataType_); }
    bool IsWideText() const { return IsBaseWideTextType(dataType_); }
    bool IsBlob() const { return IsBaseBlobType(dataType_); }
    bool IsDateTime() const { return IsBaseDateTimeType(dataType_); }

    void Add(const TZDBVariant& other);
    void Multiply(const TZDBVariant& other);
    void Divide(const TZDBVariant& other);
    void Negate();

    // TZDBCompareResult; with raw = false the NULL codes are folded (NULL sorts first, two NULLs
    // are equal). partial compares only the other value's StringLength characters.
    int Compare(const TZDBVariant& other, bool raw = false, bool partial = false,
                bool ignoreCase = false) const;

    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;

    // Convenience constructors for literals and tests.
    static TZDBVariant Null(uint8_t dataType = bftUnknown) { return TZDBVariant(dataType); }
    static TZDBVariant FromInteger(int32_t value);
    static TZDBVariant FromLargeint(int64_t value);
    static TZDBVariant FromDouble(double value);
    static TZDBVariant FromLogical(bool value);
    static TZDBVariant FromString(std::string_view utf8);
    static TZDBVariant FromWideString(std::u16string_view value);
    static TZDBVariant FromDateTime(TDateTime value);

private:
    // Replaces the data by an owned buffer (the old one is released afterwards).
    void Adopt(std::unique_ptr<uint8_t[]> buffer, int32_t size, uint8_t dataType);
    // Stores a native value of type nativeType, converting it to the value's own type.
    void SetNative(uint8_t nativeType, const void* bytes, int32_t size);
    // The value's data converted to type (the value's own bytes when already of that type).
    TZDBVariant ConvertedCopy(uint8_t dataType) const;
    void ReleaseData();

    uint8_t dataType_ = bftUnknown;
    uint8_t nullFlag_ = 255;
    bool dataIsReference_ = false;
    int32_t size_ = 0;
    const uint8_t* data_ = nullptr;
    std::unique_ptr<uint8_t[]> owned_;
};
