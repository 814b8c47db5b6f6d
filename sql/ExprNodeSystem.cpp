/*
 * Evaluates ROWNUM as a counter raised by one on every GetValue call, and LASTAUTOINC by asking
 * its Table for the value and type.
 */
#include "sql/ExprNodeSystem.h"

#include "engine/tables/DataTypes.h"

void TZDBExprNodeSystem::Prepare() {
    TZDBExprNode::Prepare();
    rowCount_ = 0;
}

TZDBVariant& TZDBExprNodeSystem::GetValue() {
    if (Operator == eoRowNum) {
        SetInteger(++rowCount_);
        return value_;
    }
    value_ = Table->Value();
    return value_;
}

uint8_t TZDBExprNodeSystem::GetDataType() {
    return Operator == eoRowNum ? static_cast<uint8_t>(aftInteger) : Table->DataType();
}
