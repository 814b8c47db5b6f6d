#pragma once
// TZDBExprNodeCast: CAST(value AS type [(size)]): the value converted to the type's value type;
// texts cut to the size (4096 characters without one).
#include "sql/ExprNode.h"

class TZDBExprNodeCast : public TZDBExprNode {
public:
    TZDBExprNodeCast(std::unique_ptr<TZDBExprNode> child, uint8_t targetType, int32_t size);

    TZDBVariant& GetValue() override;
    uint8_t GetDataType() override { return TargetType; }
    // A string (or GUID) target: the given size, else a width by the child's type;
    // "Unsupported data type '%s'" (30466) for a child type without one. Others: 0.
    int32_t GetDataSize() override;

    uint8_t TargetType;
    int32_t Size;
};

// Characters a value of the SQL type takes as text when cast without a size (0: none known).
int32_t CastWidthOf(uint8_t sqlType, int32_t ownSize);
