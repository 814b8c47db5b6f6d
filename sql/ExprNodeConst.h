#pragma once
// TZDBExprNodeConst: a constant value (literal, parameter copy, TRUE/FALSE, NULL).
#include "sql/ExprNode.h"

class TZDBExprNodeConst : public TZDBExprNode {
public:
    explicit TZDBExprNodeConst(TZDBVariant value, uint8_t sqlType = 0);

    TZDBVariant& GetValue() override { return value_; }
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;

    const TZDBVariant& Value() const { return value_; }
    // Replaces the value (a constant converted once for the field it is compared with).
    void SetValue(TZDBVariant value);

private:
    uint8_t sqlType_;
};
