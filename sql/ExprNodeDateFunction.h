#pragma once
// TZDBExprNodeDateFunction: the current timestamp, date and time, TODATE(text, format),
// TOSTRING(value, format) and EXTRACT(part FROM value). The formats are compiled once, when the
// node is built.
#include "sql/DateFormater.h"
#include "sql/ExprNode.h"

#include <memory>

enum TZDBExtractPart : uint8_t { epYear, epMonth, epDay, epHour, epMinute, epSecond };

class TZDBExprNodeDateFunction : public TZDBExprNode {
public:
    explicit TZDBExprNodeDateFunction(uint8_t op) : TZDBExprNode(op) {}

    TZDBVariant& GetValue() override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;

    std::unique_ptr<TDateFormater> Format;
    uint8_t ExtractPart = epYear;
};

// The local date and time now.
TDateTime CurrentDateTime();
