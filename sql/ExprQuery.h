#pragma once
// IZDBExprQuery: what an expression of a statement asks of the query that holds it: nested
// SELECTs, the database its names refer to, and LASTAUTOINC's table. Filters have none.
#include "sql/ExprNodeSubquery.h"

#include <memory>
#include <string>

// LASTAUTOINC's table, opened read-only when the node is built.
class IZDBLastAutoInc {
public:
    virtual ~IZDBLastAutoInc() = default;
    // The field's SQL type.
    virtual uint8_t DataType() const = 0;
    // The table's last auto-increment value of the field.
    virtual TZDBVariant Value() = 0;
};

class IZDBExprQuery : public IZDBNestedQueries {
public:
    virtual bool InMemoryTables() const = 0;
    // "Field '%s' not found" (30337) for a field the table does not have.
    virtual std::unique_ptr<IZDBLastAutoInc>
    OpenLastAutoInc(const std::string& table, bool inMemory, const std::string& field) = 0;
};
