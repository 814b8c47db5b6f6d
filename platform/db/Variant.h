#pragma once
// TVariant: the class library's variant, reduced to the scalar kinds that field values and
// parameters carry. The type codes are the library's, so the engine's value exchange can switch
// on them as it would on the original.
//
// Texts: varString holds a byte string, UTF-8 for text (binary values keep their raw bytes);
// varOleStr holds UTF-16. Conversions (AsInt64, AsDouble, ...) follow the library's rules for
// these kinds and raise EVariantError "Could not convert variant of type (%s) into type (%s)"
// where no sensible value exists (Null, a text that is no number, a number out of range).
// Unassigned (varEmpty) converts to zero, false or the empty text; AsString of Null is empty.
#include "platform/component/Exception.h"
#include "platform/text/DateTime.h"

#include <cstdint>
#include <string>

enum TVarType : uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varBoolean = 11,
    varShortInt = 16,
    varByte = 17,
    varWord = 18,
    varLongWord = 19,
    varInt64 = 20,
    varString = 0x100,
};

class EVariantError : public Exception {
public:
    using Exception::Exception;
};

class TVariant {
public:
    TVariant() = default;
    TVariant(bool value) : type_(varBoolean), integer_(value ? 1 : 0) {}
    TVariant(int8_t value) : type_(varShortInt), integer_(value) {}
    TVariant(uint8_t value) : type_(varByte), integer_(value) {}
    TVariant(int16_t value) : type_(varSmallint), integer_(value) {}
    TVariant(uint16_t value) : type_(varWord), integer_(value) {}
    TVariant(int32_t value) : type_(varInteger), integer_(value) {}
    TVariant(uint32_t value) : type_(varLongWord), integer_(value) {}
    TVariant(int64_t value) : type_(varInt64), integer_(value) {}
    TVariant(float value) : type_(varSingle), float_(value) {}
    TVariant(double value) : type_(varDouble), float_(value) {}
    TVariant(const char* value) : type_(varString), text_(value ? value : "") {}
    TVariant(std::string value) : type_(varString), text_(std::move(value)) {}
    TVariant(std::u16string value) : type_(varOleStr), wide_(std::move(value)) {}

    static TVariant Null() {
        TVariant v;
        v.type_ = varNull;
        return v;
    }
    static TVariant FromCurrency(double amount) {
        TVariant v(amount);
        v.type_ = varCurrency;
        return v;
    }
    static TVariant FromDateTime(TDateTime value) {
        TVariant v(value);
        v.type_ = varDate;
        return v;
    }

    TVarType VarType() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    bool IsNullOrEmpty() const { return type_ == varEmpty || type_ == varNull; }
    bool IsIntegerKind() const;
    bool IsFloatKind() const {
        return type_ == varSingle || type_ == varDouble || type_ == varCurrency;
    }
    bool IsText() const { return type_ == varString || type_ == varOleStr; }

    std::string AsString() const;
    std::u16string AsWideString() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;

    // Same type and same value.
    bool operator==(const TVariant& other) const;

private:
    [[noreturn]] void CastError(TVarType target) const;

    TVarType type_ = varEmpty;
    int64_t integer_ = 0;
    double float_ = 0;
    std::string text_;
    std::u16string wide_;
};

// The library's name of a variant type ("Integer", "String", ...).
std::string VarTypeName(TVarType type);
