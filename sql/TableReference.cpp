/*
 * Defines the constructor and destructor out of line, where TZDBExpression and TZDBSQLUnion are
 * complete for the unique_ptr members.
 */
#include "sql/TableReference.h"

#include "sql/Expression.h"
#include "sql/SQLUnion.h"

TZDBTableReference::TZDBTableReference() = default;
TZDBTableReference::~TZDBTableReference() = default;
