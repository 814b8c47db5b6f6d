#pragma once
// TZDBFieldLink: one output column of a relational operator: its names and type, and where its
// value comes from: a column of a child operator, a field of the operator's own table (a base
// table or a result table once materialized), or an expression computed from the child rows.
#include "sql/Expression.h"

#include <cstdint>
#include <memory>
#include <string>

class TZDBAO;

struct TZDBFieldLink {
    std::string FieldName;
    // The alias; the column's output name when given.
    std::string DisplayName;
    // The base table the column comes from, by name and by alias (for table.column).
    std::string TableName;
    std::string TableAlias;
    // SQL (advanced) data type, size and precision as a result table declares them.
    uint8_t DataType = 0;
    int32_t Size = 0;
    int32_t Precision = 0;
    // The child whose column this is (SourceFieldNo is that child's column number); null when
    // the column is a field of this operator's own table (SourceFieldNo is the field number)
    // or is computed.
    TZDBAO* SourceAO = nullptr;
    int32_t SourceFieldNo = -1;
    // Not shown by the select list; its value cannot be read.
    bool Hidden = false;
    // A computed column.
    std::unique_ptr<TZDBExpression> Expression;

    const std::string& OutputName() const { return DisplayName.empty() ? FieldName : DisplayName; }
};
