/*
 * Maps variant kinds to field types and keeps a parameter's type, value and bound flag in step:
 * every setter marks the parameter bound, and empty values are stored as NULL.
 */
#include "platform/db/Param.h"

#include "platform/db/Field.h"

namespace {

TFieldType TypeOfVariant(TVarType type) {
    switch (type) {
    case varShortInt:
    case varByte:
    case varSmallint:
        return ftSmallint;
    case varWord:
        return ftWord;
    case varInteger:
        return ftInteger;
    // LongWord values above INT32_MAX do not fit ftInteger, so they share ftLargeint with Int64.
    case varLongWord:
    case varInt64:
        return ftLargeint;
    case varSingle:
    case varDouble:
        return ftFloat;
    case varCurrency:
        return ftCurrency;
    case varDate:
        return ftDateTime;
    case varBoolean:
        return ftBoolean;
    case varOleStr:
        return ftWideString;
    case varString:
        return ftString;
    default:
        return ftUnknown;
    }
}

} // namespace

void TParam::SetValue(const TVariant& value) {
    // The type is taken from the value only while it is still ftUnknown, so a type set earlier
    // survives any later value.
    if (dataType_ == ftUnknown) dataType_ = TypeOfVariant(value.VarType());
    value_ = value.IsEmpty() ? TVariant::Null() : value;
    bound_ = true;
}

void TParam::SetTyped(TFieldType type, TVariant value) {
    dataType_ = type;
    value_ = std::move(value);
    bound_ = true;
}

int32_t TParam::AsInteger() const {
    int64_t value = AsLargeInt();
    // A NULL reads as 0 here; 3000000000, for example, is outside int32 and raises instead of
    // wrapping.
    if (value < INT32_MIN || value > INT32_MAX)
        throw EVariantError("Could not convert variant of type (" + VarTypeName(value_.VarType()) +
                            ") into type (Integer)");
    return static_cast<int32_t>(value);
}

void TParam::AssignField(TField& field) {
    AssignFieldValue(field, field.AsVariant());
    name_ = field.FieldName();
}

void TParam::AssignFieldValue(TField& field, const TVariant& value) {
    // An auto-increment value is passed on as a plain integer.
    dataType_ = field.DataType() == ftAutoInc ? ftInteger : field.DataType();
    value_ = value.IsEmpty() ? TVariant::Null() : value;
    bound_ = true;
}
