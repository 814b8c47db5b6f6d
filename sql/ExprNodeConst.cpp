/*
 * Holds a fixed value. Its SQL type is the one given at construction, or is derived from the value
 * when none was given or after SetValue has cleared it.
 */
#include "sql/ExprNodeConst.h"

#include "engine/tables/DataTypes.h"
#include "sql/ExprCompare.h"

TZDBExprNodeConst::TZDBExprNodeConst(TZDBVariant value, uint8_t sqlType) : sqlType_(sqlType) {
    value_ = std::move(value);
}

void TZDBExprNodeConst::SetValue(TZDBVariant value) {
    value_ = std::move(value);
    // The declared type is cleared so GetDataType derives the type from the new value instead of
    // reporting the old one.
    sqlType_ = 0;
}

uint8_t TZDBExprNodeConst::GetDataType() {
    if (sqlType_ != 0) return sqlType_;
    const uint8_t type = SqlTypeOfValue(value_);
    // When SqlTypeOfValue yields 0, the constant reports INTEGER.
    return type != 0 ? type : static_cast<uint8_t>(aftInteger);
}

int32_t TZDBExprNodeConst::GetDataSize() {
    // Texts and memos report their length in characters, binary values their byte count (0 when
    // NULL), and all other types 0.
    if (value_.IsText() || value_.DataType() == bftMemo || value_.DataType() == bftWideMemo)
        return TextLength(value_);
    if (IsBaseBlobType(value_.DataType()) || value_.DataType() == bftBytes ||
        value_.DataType() == bftVarBytes)
        return value_.IsNull() ? 0 : value_.Size();
    return 0;
}
