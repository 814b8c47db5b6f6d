#pragma once
// TZDBExprNodeSystem: LASTAUTOINC(table [MEMORY], field) and ROWNUM.
#include "sql/ExprNode.h"
#include "sql/ExprQuery.h"

class TZDBExprNodeSystem : public TZDBExprNode {
public:
    explicit TZDBExprNodeSystem(uint8_t op) : TZDBExprNode(op) {}

    // ROWNUM counts again from 1 after each Prepare (each run of the statement).
    void Prepare() override;
    TZDBVariant& GetValue() override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override { return 0; }

    std::unique_ptr<IZDBLastAutoInc> Table;

private:
    int32_t rowCount_ = 0;
};
