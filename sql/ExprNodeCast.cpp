/*
 * Converts a child's value to a target SQL type. GetValue converts to the target's base value type
 * and, for string targets, cuts the text to Size characters, or to 4096 without a size.
 * GetDataSize reports that width and falls back on CastWidthOf for the child's type when no size
 * was given. CastWidthOf's numeric widths are the longest text of each type: 11 for -2147483648, 6
 * for -32768, 4 for -128, 3 for 255, 5 for 65535, 10 for 4294967295 and 20 for
 * -9223372036854775808.
 */
#include "sql/ExprNodeCast.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "sql/ExprText.h"

TZDBExprNodeCast::TZDBExprNodeCast(std::unique_ptr<TZDBExprNode> child, uint8_t targetType,
                                   int32_t size)
    : TZDBExprNode(eoCast), TargetType(targetType), Size(size) {
    AddChild(std::move(child));
}

int32_t CastWidthOf(uint8_t sqlType, int32_t ownSize) {
    switch (sqlType) {
    case aftChar:
    case aftString:
    case aftWideChar:
    case aftWideString:
    case aftBytes:
    case aftVarBytes:
    case aftBlob:
    case aftGraphic:
        return ownSize;
    case aftShortint:
    case aftAutoIncShortint:
        return 4;
    case aftSmallint:
    case aftAutoIncSmallint:
        return 6;
    case aftInteger:
    case aftAutoInc:
    case aftAutoIncInteger:
        return 11;
    case aftLargeint:
    case aftAutoIncLargeint:
        return 20;
    case aftByte:
    case aftAutoIncByte:
        return 3;
    case aftWord:
    case aftAutoIncWord:
        return 5;
    case aftCardinal:
    case aftAutoIncCardinal:
        return 10;
    case aftSingle:
    case aftFloat:
    case aftExtended:
    case aftDate:
    case aftTime:
    case aftDateTime:
    case aftTimeStamp:
        return 26;
    case aftLogical:
        return 5;
    case aftCurrency:
        return 21;
    case aftMemo:
    case aftFormattedMemo:
    case aftWideMemo:
        return 4096;
    case aftGuid:
        return 38;
    default:
        return -1;
    }
}

int32_t TZDBExprNodeCast::GetDataSize() {
    // Non-string targets report 0.
    if (!IsAdvancedStringType(TargetType)) return 0;
    if (Size > 0) return Size;
    const uint8_t childType = Child(0).GetDataType();
    const int32_t width = CastWidthOf(childType, Child(0).GetDataSize());
    if (width < 0)
        throw EZDBException(30466, "Unsupported data type '%s'", {AdvancedTypeName(childType)});
    return width;
}

TZDBVariant& TZDBExprNodeCast::GetValue() {
    const uint8_t base = AdvancedToBaseType(TargetType);
    value_.Assign(Child(0).GetValue());
    // A NULL input stays NULL but takes the target's base type.
    if (value_.IsNull()) {
        value_.Clear(base);
        return value_;
    }
    if (value_.DataType() != base) value_.ConvertTo(base);
    if (!IsAdvancedStringType(TargetType)) return value_;
    // The limit counts UTF-16 units for wide text and bytes for single-byte text. For example,
    // CAST('abcdef' AS CHAR(3)) gives 'abc'.
    const size_t limit = static_cast<size_t>(Size > 0 ? Size : 4096);
    if (IsBaseWideTextType(base)) {
        WideTextOf(value_, wideText_);
        if (wideText_.size() > limit) {
            // The value is rewritten only when the text is too long; shorter texts keep the
            // converted value as it is.
            wideText_.resize(limit);
            SetWideText(wideText_, base);
        }
    } else if (AnsiTextView(value_).size() > limit) {
        text_.assign(AnsiTextView(value_).substr(0, limit));
        SetAnsiText(text_, base);
    }
    return value_;
}
