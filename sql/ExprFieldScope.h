#pragma once
// Field scopes of expressions: the fields of a table's records by name (TZDBFieldDefsScope), and
// a cursor's fields by their visible names, read in its table's records (TZDBCursorFieldScope).
#include "sql/ExprNode.h"

class TZDBFieldDefs;
class TZDBCursor;

class TZDBFieldDefsScope : public IZDBExprFieldScope {
public:
    explicit TZDBFieldDefsScope(const TZDBFieldDefs& fields) : fields_(fields) {}
    const TZDBFieldDefs& Fields() const override { return fields_; }
    int32_t FindField(const std::string& tableName, const std::string& name) const override;

private:
    const TZDBFieldDefs& fields_;
};

class TZDBCursorFieldScope : public IZDBExprFieldScope {
public:
    explicit TZDBCursorFieldScope(const TZDBCursor& cursor) : cursor_(cursor) {}
    const TZDBFieldDefs& Fields() const override;
    // The visible name, then the table's own field names.
    int32_t FindField(const std::string& tableName, const std::string& name) const override;

private:
    const TZDBCursor& cursor_;
};
