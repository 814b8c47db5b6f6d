/*
 * Turns field names into field numbers for the two expression scopes. A name that fails code-page
 * conversion counts as unknown (-1).
 */
#include "sql/ExprFieldScope.h"

#include "engine/cursor/Cursor.h"
#include "engine/tables/FieldDefs.h"
#include "platform/text/CodePage.h"

namespace {

// A name that is not even valid text names no field.
int32_t IndexOfName(const TZDBFieldDefs& fields, const std::string& name) {
    try {
        return fields.IndexOfName(name);
    } catch (const ECodePageError&) {
        return -1;
    }
}

} // namespace

int32_t TZDBFieldDefsScope::FindField(const std::string&, const std::string& name) const {
    return IndexOfName(fields_, name);
}

const TZDBFieldDefs& TZDBCursorFieldScope::Fields() const {
    return cursor_.TableFieldDefs();
}

// A visible cursor name is mapped through TableFieldNo to its table field number. Only when no
// visible name matches is the table's own name tried.
int32_t TZDBCursorFieldScope::FindField(const std::string&, const std::string& name) const {
    const int32_t visible = IndexOfName(cursor_.FieldDefs(), name);
    if (visible >= 0) return cursor_.TableFieldNo(visible);
    return IndexOfName(cursor_.TableFieldDefs(), name);
}
