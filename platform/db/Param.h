#pragma once
// TParam: one parameter of a statement: a name, a field type, a kind (input, output, ...) and a
// value. The typed setters also set the type (AsInteger: ftInteger, AsString: ftString, ...);
// setting a value of an unknown type takes the type from the value's kind. A NULL value reads
// as 0, false or the empty text. Bound marks a value given explicitly (a query fills the others
// from its master).
#include "platform/db/DBTypes.h"
#include "platform/db/Variant.h"
#include "platform/text/DateTime.h"

#include <string>

class TField;

class TParam {
public:
    explicit TParam(std::string name = {}, TFieldType dataType = ftUnknown,
                    TParamType paramType = ptUnknown)
        : name_(std::move(name)), dataType_(dataType), paramType_(paramType) {}

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType type) { dataType_ = type; }
    TParamType ParamType() const { return paramType_; }
    void SetParamType(TParamType type) { paramType_ = type; }
    bool Bound() const { return bound_; }
    void SetBound(bool bound) { bound_ = bound; }

    bool IsNull() const { return value_.IsNullOrEmpty(); }
    // NULL, keeping the type.
    void Clear() { value_ = TVariant::Null(); }
    const TVariant& Value() const { return value_; }
    void SetValue(const TVariant& value);

    std::string AsString() const { return IsNull() ? std::string() : value_.AsString(); }
    void SetAsString(const std::string& value) { SetTyped(ftString, TVariant(value)); }
    int32_t AsInteger() const;
    void SetAsInteger(int32_t value) { SetTyped(ftInteger, TVariant(value)); }
    void SetAsSmallInt(int16_t value) { SetTyped(ftSmallint, TVariant(value)); }
    void SetAsWord(uint16_t value) { SetTyped(ftWord, TVariant(value)); }
    int64_t AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
    void SetAsLargeInt(int64_t value) { SetTyped(ftLargeint, TVariant(value)); }
    double AsFloat() const { return IsNull() ? 0 : value_.AsDouble(); }
    void SetAsFloat(double value) { SetTyped(ftFloat, TVariant(value)); }
    void SetAsCurrency(double value) { SetTyped(ftCurrency, TVariant::FromCurrency(value)); }
    bool AsBoolean() const { return !IsNull() && value_.AsBoolean(); }
    void SetAsBoolean(bool value) { SetTyped(ftBoolean, TVariant(value)); }
    TDateTime AsDateTime() const { return IsNull() ? 0 : value_.AsDateTime(); }
    void SetAsDateTime(TDateTime value) { SetTyped(ftDateTime, TVariant::FromDateTime(value)); }
    void SetAsDate(TDateTime value) { SetTyped(ftDate, TVariant::FromDateTime(value)); }
    void SetAsTime(TDateTime value) { SetTyped(ftTime, TVariant::FromDateTime(value)); }
    // Raw bytes of a binary BLOB, and memo text.
    std::string AsBlob() const { return AsString(); }
    void SetAsBlob(const std::string& bytes) { SetTyped(ftBlob, TVariant(bytes)); }
    void SetAsMemo(const std::string& text) { SetTyped(ftMemo, TVariant(text)); }

    // Name, type and value of a field; the parameter is bound afterwards.
    void AssignField(TField& field);
    // Type and the given value (the field's name is not taken).
    void AssignFieldValue(TField& field, const TVariant& value);

private:
    void SetTyped(TFieldType type, TVariant value);

    std::string name_;
    TFieldType dataType_;
    TParamType paramType_;
    TVariant value_ = TVariant::Null();
    bool bound_ = false;
};
