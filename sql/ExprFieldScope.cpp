#include "sql/ExprFieldScope.h"

#include "engine/cursor/Cursor.h"
#include "engine/tables/FieldDefs.h"

int32_t TZDBFieldDefsScope::FindField(const std::string&, const std::string& name) const {
    return fields_.IndexOfName(name);
}

const TZDBFieldDefs& TZDBCursorFieldScope::Fields() const {
    return cursor_.TableFieldDefs();
}

int32_t TZDBCursorFieldScope::FindField(const std::string&, const std::string& name) const {
    const int32_t visible = cursor_.FieldDefs().IndexOfName(name);
    if (visible >= 0) return cursor_.TableFieldNo(visible);
    return cursor_.TableFieldDefs().IndexOfName(name);
}
