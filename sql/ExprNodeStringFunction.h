#pragma once
// TZDBExprNodeStringFunction: "||", UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POS, SUBSTRING.
// Arguments that are not texts are converted to STRING; a NULL argument gives NULL (LENGTH: 0).
// Single-byte texts are worked on in a buffer of the node's, so a row costs no allocation.
#include "sql/AnsiCaseTable.h"
#include "sql/ExprNode.h"

#include <memory>

class TZDBExprNodeStringFunction : public TZDBExprNode {
public:
    explicit TZDBExprNodeStringFunction(uint8_t op) : TZDBExprNode(op) {}

    void Prepare() override;
    TZDBVariant& GetValue() override;
    uint8_t GetDataType() override;
    // SUBSTRING: the argument's size, else the given length, else 4096; "||": the sum.
    int32_t GetDataSize() override;

private:
    void Concatenate();
    void ChangeCase(const TZDBVariant& argument);
    void Trim(const TZDBVariant& argument);
    void Position();
    void Substring(const TZDBVariant& argument);
    // The argument as text: itself, or converted into converted_.
    const TZDBVariant& AsText(const TZDBVariant& argument);

    std::shared_ptr<const TAnsiCaseTable> caseTable_;
    TZDBVariant converted_;
    std::u16string wideOther_;
};
