#pragma once
// TZDBExprNodeBlob: MIMETOBIN(text): the bytes a Base64 text encodes, as a STRING value, decoded
// once when the node is built.
#include "sql/ExprNode.h"

#include <string_view>

class TZDBExprNodeBlob : public TZDBExprNode {
public:
    explicit TZDBExprNodeBlob(std::string_view base64);

    TZDBVariant& GetValue() override { return value_; }
    uint8_t GetDataType() override;
    int32_t GetDataSize() override { return value_.IsNull() ? 0 : value_.Size() - 1; }
};
