#pragma once
// TZDBExprNodeField: a field reference, [table.]field. Bound to a scope it reads its field of the
// scope's current record: texts and numbers as references to the record's bytes, wide texts
// through a buffer of its own, MEMO and WIDEMEMO texts whole through the row's cursor; no copy
// of the record is made.
#include "sql/ExprNode.h"

#include <string>

class TZDBExprNodeField : public TZDBExprNode {
public:
    TZDBExprNodeField(std::string tableName, std::string fieldName);

    TZDBVariant& GetValue() override;
    // "Field '%s' not found" (30115).
    void BindToCursor(const IZDBExprFieldScope& scope, const TZDBExprRow& row) override;
    // "Field '%s' not found" (30197), the name printed as table.field.
    void BindToOperators(const IZDBExprOperatorScope& scope) override;
    bool CanEvaluateOn(const IZDBExprOperatorScope& scope) const override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;
    bool UsesOnlyFields(const std::vector<std::string>& names) const override;

    const std::string& TableName() const { return tableName_; }
    const std::string& FieldName() const { return fieldName_; }
    // Names another column (a select-list alias resolved to the column it stands for); only
    // before the node is bound.
    void SetName(std::string tableName, std::string fieldName) {
        tableName_ = std::move(tableName);
        fieldName_ = std::move(fieldName);
    }
    bool IsBound() const { return row_ != nullptr || computed_ != nullptr; }
    // The field's number in the scope's records (-1 unbound) and its definition's types.
    int32_t FieldNo() const { return fieldNo_; }
    uint8_t BaseType() const { return baseType_; }
    int32_t FieldSize() const { return fieldSize_; }

private:
    void TakeField(const TZDBFieldDef& field, int32_t fieldNo, const TZDBExprRow& row);

    std::string tableName_;
    std::string fieldName_;
    const TZDBExprRow* row_ = nullptr;
    // A computed column of an operator: its expression gives the value.
    TZDBExprNode* computed_ = nullptr;
    int32_t fieldNo_ = -1;
    int32_t offset_ = 0;
    int32_t size_ = 0;
    int32_t fieldSize_ = 0;
    uint8_t baseType_ = bftUnknown;
    uint8_t sqlType_ = 0;
};
