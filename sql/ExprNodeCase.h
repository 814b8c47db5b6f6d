#pragma once
// TZDBExprNodeCase: CASE in its simple form (an input compared with each WHEN value), its
// searched form (the first true WHEN condition) and COALESCE (the first argument that is not
// NULL). Children: the simple form's input first, then WHEN and THEN pairs, then ELSE; for
// COALESCE the arguments.
#include "sql/ExprNode.h"

class TZDBExprNodeCase : public TZDBExprNode {
public:
    TZDBExprNodeCase() : TZDBExprNode(eoNone) {}

    TZDBVariant& GetValue() override;
    // The promoted type of all results; results of another type are wrapped in a CAST to it.
    uint8_t GetDataType() override;
    // The largest result size.
    int32_t GetDataSize() override;

    bool IsCoalesce = false;
    bool HasInput = false;
    bool HasElse = false;
    int32_t WhenCount = 0;

private:
    // The nodes whose value can be the result.
    std::vector<TZDBExprNode*> Results() const;
    bool castsAdded_ = false;
};
