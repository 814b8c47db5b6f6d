/*
 * Converts a tagged value between its kinds: the integer kinds share one 64-bit slot, the floating
 * kinds, currency and dates share one double, and texts are held as UTF-8 or UTF-16. Each As
 * method handles the kinds it can convert and otherwise raises EVariantError through CastError,
 * naming both types.
 */
#include "platform/db/Variant.h"

#include "platform/text/CaseMap.h"
#include "platform/text/CodePage.h"
#include "platform/text/DateTimeText.h"
#include "platform/text/Format.h"
#include "platform/text/NumberText.h"

#include <cmath>

std::string VarTypeName(TVarType type) {
    switch (type) {
    case varEmpty:
        return "Empty";
    case varNull:
        return "Null";
    case varSmallint:
        return "Smallint";
    case varInteger:
        return "Integer";
    case varSingle:
        return "Single";
    case varDouble:
        return "Double";
    case varCurrency:
        return "Currency";
    case varDate:
        return "Date";
    case varOleStr:
        return "OleStr";
    case varBoolean:
        return "Boolean";
    case varShortInt:
        return "ShortInt";
    case varByte:
        return "Byte";
    case varWord:
        return "Word";
    case varLongWord:
        return "LongWord";
    case varInt64:
        return "Int64";
    case varString:
        return "String";
    }
    // Kinds not listed above are named "Unknown" in error texts.
    return "Unknown";
}

bool TVariant::IsIntegerKind() const {
    switch (type_) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

void TVariant::CastError(TVarType target) const {
    throw EVariantError(Format("Could not convert variant of type (%s) into type (%s)",
                               {VarTypeName(type_), VarTypeName(target)}));
}

std::string TVariant::AsString() const {
    // Integer kinds are handled before the switch since they all read integer_.
    if (IsIntegerKind()) return std::to_string(integer_);
    switch (type_) {
    case varEmpty:
    case varNull:
        return {};
    case varSingle:
    case varDouble:
        return FloatToStr(float_);
    case varCurrency:
        return CurrToStr(float_);
    case varDate:
        return DateTimeToStr(float_);
    case varBoolean:
        return integer_ ? "True" : "False";
    case varOleStr:
        return WideToUtf8(wide_);
    default:
        return text_;
    }
}

std::u16string TVariant::AsWideString() const {
    // Wide texts are returned as stored; every other kind goes through its UTF-8 form.
    return type_ == varOleStr ? wide_ : Utf8ToWide(AsString());
}

int64_t TVariant::AsInt64() const {
    if (IsIntegerKind()) return integer_;
    switch (type_) {
    case varEmpty:
        return 0;
    case varSingle:
    case varDouble:
    case varCurrency: {
        // Rounded half to even as the library rounds; out of range is an error, never a wrap.
        double r = std::nearbyint(float_);
        // The upper bound is exclusive because INT64_MAX as a double is already 2^63; the negated
        // test also sends NaN to the error.
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) CastError(varInt64);
        return static_cast<int64_t>(r);
    }
    case varString:
    case varOleStr: {
        int64_t v;
        if (TryStrToInt64(AsString(), v)) return v;
        break;
    }
    default:
        break;
    }
    // Null, Boolean and Date values, and texts that are not integers, reach this error.
    CastError(varInt64);
}

double TVariant::AsDouble() const {
    if (IsIntegerKind()) return static_cast<double>(integer_);
    switch (type_) {
    case varEmpty:
        return 0;
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
        return float_;
    case varString:
    case varOleStr: {
        long double v;
        // Texts are parsed with the current decimal separator from FormatSettings.
        if (TryTextToFloat(AsString(), FormatSettings().DecimalSeparator, v))
            return static_cast<double>(v);
        break;
    }
    default:
        break;
    }
    CastError(varDouble);
}

bool TVariant::AsBoolean() const {
    // Booleans keep 0 or non-zero in integer_, as the integer kinds do.
    if (IsIntegerKind() || type_ == varBoolean) return integer_ != 0;
    switch (type_) {
    case varEmpty:
        return false;
    case varSingle:
    case varDouble:
    case varCurrency:
        return float_ != 0;
    case varString:
    case varOleStr: {
        std::string s = AsString();
        // Only the words True and False, in any case, convert; "1" or "yes" raise here.
        if (AnsiSameText(s, "True")) return true;
        if (AnsiSameText(s, "False")) return false;
        break;
    }
    default:
        break;
    }
    CastError(varBoolean);
}

TDateTime TVariant::AsDateTime() const {
    // Integers are taken as the TDateTime number itself, so 2 gives 2.0.
    if (IsIntegerKind()) return static_cast<double>(integer_);
    switch (type_) {
    case varEmpty:
        return 0;
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
        return float_;
    case varString:
    case varOleStr: {
        TDateTime v;
        if (TryStrToDateTime(AsString(), v)) return v;
        break;
    }
    default:
        break;
    }
    CastError(varDate);
}

bool TVariant::operator==(const TVariant& other) const {
    // Kinds must match exactly: Integer 1 and Int64 1 compare unequal.
    if (type_ != other.type_) return false;
    if (IsIntegerKind() || type_ == varBoolean) return integer_ == other.integer_;
    if (IsFloatKind() || type_ == varDate) return float_ == other.float_;
    if (type_ == varString) return text_ == other.text_;
    if (type_ == varOleStr) return wide_ == other.wide_;
    // Two Empty or two Null values compare equal.
    return true;
}
