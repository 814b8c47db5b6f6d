#pragma once
// TZDBFieldLink: one output column of a relational operator: its names and type, and where its
// value comes from: a column of a child operator, a field of the operator's own table (a base
// table or a result table once materialized), or an expression computed from the child rows.
#include "engine/tables/FieldDef.h"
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
    // A BLOB column's stored form, as its field definition gives it: a result table's column
    // must declare the same, or the stored values it takes over would be read with another
    // compression.
    uint8_t BlobCompressionAlgorithm = 0;
    uint8_t BlobCompressionMode = 0;
    int32_t BlobBlockSize = TZDBFieldDef::DefaultBlobBlockSize;
    // The child whose column this is (SourceFieldNo is that child's column number); null when
    // the column is a field of this operator's own table (SourceFieldNo is the field number)
    // or is computed.
    TZDBAO* SourceAO = nullptr;
    int32_t SourceFieldNo = -1;
    // Not shown by the select list; its value cannot be read.
    bool Hidden = false;
    // A computed column.
    std::unique_ptr<TZDBExpression> Expression;

    // Takes the type, size, precision and stored form of another column.
    void TakeTypeOf(const TZDBFieldLink& from) {
        DataType = from.DataType;
        Size = from.Size;
        Precision = from.Precision;
        BlobCompressionAlgorithm = from.BlobCompressionAlgorithm;
        BlobCompressionMode = from.BlobCompressionMode;
        BlobBlockSize = from.BlobBlockSize;
    }

    const std::string& OutputName() const { return DisplayName.empty() ? FieldName : DisplayName; }
};
