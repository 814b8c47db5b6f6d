#pragma once
// A small item table layout and evaluation of expression texts over one of its rows, for the
// expression tests.
#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/FieldDefs.h"
#include "platform/text/UserLocale.h"
#include "sql/ExprFieldScope.h"
#include "sql/Expression.h"
#include "sql/Lexer.h"

#include <optional>
#include <string>
#include <vector>

// One row of the test table; nullopt / nullptr are NULL.
struct TExprRow {
    std::optional<int32_t> cislo;
    const char* jmeno = nullptr;
    const char* hex = nullptr;
    std::optional<double> cena;
};

inline TZDBFieldDefs ExprTestFields() {
    TZDBFieldDefs fields;
    auto add = [&fields](const char* name, uint8_t type, int32_t size) {
        TZDBFieldDef& field = fields.AddFieldDef();
        field.Name = name;
        field.SetDataType(type, size);
    };
    add("cislo", aftInteger, 0);
    add("jmeno", aftString, 40);
    add("hex", aftString, 10);
    add("cena", aftFloat, 0);
    add("wjmeno", aftWideString, 20);
    fields.CalculateOffsets();
    return fields;
}

inline std::vector<uint8_t> ExprTestRecord(const TZDBFieldDefs& fields, const TExprRow& row) {
    std::vector<uint8_t> record(static_cast<size_t>(fields.MemoryRecordSize()), 0);
    auto put = [&](int32_t no, const TZDBVariant& value) {
        WriteFieldValue(fields.GetFieldDef(no), no, value, record.data());
    };
    put(0, row.cislo ? TZDBVariant::FromInteger(*row.cislo) : TZDBVariant(bftInteger));
    put(1, row.jmeno ? TZDBVariant::FromString(row.jmeno) : TZDBVariant(bftString));
    put(2, row.hex ? TZDBVariant::FromString(row.hex) : TZDBVariant(bftString));
    put(3, row.cena ? TZDBVariant::FromDouble(*row.cena) : TZDBVariant(bftFloat));
    put(4, row.jmeno
               ? TZDBVariant::FromWideString(TZDBVariant::FromString(row.jmeno).AsWideString())
               : TZDBVariant(bftWideString));
    return record;
}

// The value as the tests write it: NULL, true, false, or its text; an engine error as
// "E<code>".
inline std::string DescribeValue(const TZDBVariant& value) {
    if (value.IsNull()) return "NULL";
    if (value.DataType() == bftLogical) return value.AsLogical() ? "true" : "false";
    return value.AsString();
}

// Parses text as a condition (which takes plain values too) over the row and evaluates it.
inline std::string EvaluateText(const std::string& text, const TExprRow& row,
                                bool caseInsensitive = false, bool partial = false) {
    const TZDBFieldDefs fields = ExprTestFields();
    const std::vector<uint8_t> record = ExprTestRecord(fields, row);
    TZDBFieldDefsScope scope(fields);
    try {
        TZDBExpression expression;
        expression.ParseFilter(scope, text, caseInsensitive, partial);
        expression.SetRecordBuffer(record.data());
        return DescribeValue(expression.GetValue());
    } catch (const EZDBException& e) {
        return "E" + std::to_string(e.NativeError());
    }
}
