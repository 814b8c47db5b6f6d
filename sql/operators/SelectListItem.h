#pragma once
// TZDBSelectListItem: one item of a SELECT's select list as the parser leaves it and the
// operators apply it: "*" or table.*, a plain column, or a computed expression with its alias.
#include "sql/Expression.h"

#include <memory>
#include <string>

struct TZDBSelectListItem {
    // The table name or alias written before the column (or before ".*"); may be empty.
    std::string TableName;
    // "*" or table.*.
    bool Star = false;
    // The column of a plain item.
    std::string FieldName;
    // A computed column: Expression holds it.
    bool IsExpression = false;
    std::unique_ptr<TZDBExpression> Expression;
    std::string Alias;
    // A plain column that repeats an earlier plain item; it is computed so that both columns
    // exist (the parser gives it an expression and a name such as cislo_1).
    bool RepeatedPlainColumn = false;
};
