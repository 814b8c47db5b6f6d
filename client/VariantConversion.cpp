/*
 * Converts values between the class library's TVariant and the engine's TZDBVariant by switching
 * on the type. Empty and null variants both become engine NULL, and currency is stored through
 * SetAsCurrency on a currency-typed value. The reverse direction tests integer, currency, float,
 * logical, date and wide text before plain text.
 */
#include "client/VariantConversion.h"

#include <string>

TZDBVariant ToEngineValue(const TVariant& value) {
    switch (value.VarType()) {
    case varEmpty:
    case varNull:
        return TZDBVariant::Null();
    case varBoolean:
        return TZDBVariant::FromLogical(value.AsBoolean());
    case varSingle:
    case varDouble:
        return TZDBVariant::FromDouble(value.AsDouble());
    case varCurrency: {
        TZDBVariant result(bftCurrency);
        result.SetAsCurrency(value.AsDouble());
        return result;
    }
    case varDate:
        return TZDBVariant::FromDateTime(value.AsDateTime());
    case varOleStr:
        return TZDBVariant::FromWideString(value.AsWideString());
    case varString:
        return TZDBVariant::FromString(value.AsString());
    default:
        // Any variant type not listed above is read as a 64-bit integer.
        return TZDBVariant::FromLargeint(value.AsInt64());
    }
}

TVariant FromEngineValue(const TZDBVariant& value) {
    if (value.IsNull()) return TVariant::Null();
    const uint8_t type = value.DataType();
    if (IsBaseIntegerType(type)) return TVariant(value.AsLargeint());
    if (type == bftCurrency) return TVariant::FromCurrency(value.AsCurrency());
    if (IsBaseFloatType(type)) return TVariant(value.AsDouble());
    if (type == bftLogical) return TVariant(value.AsLogical());
    if (IsBaseDateTimeType(type)) return TVariant::FromDateTime(value.AsDateTime());
    if (IsBaseWideTextLikeType(type)) return TVariant(value.AsWideString());
    if (IsBaseTextLikeType(type)) return TVariant(value.AsString());
    // Anything not matched above comes back as its raw bytes in a byte string.
    return TVariant(std::string(reinterpret_cast<const char*>(value.Data()),
                                static_cast<size_t>(value.Size())));
}
