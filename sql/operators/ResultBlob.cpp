#include "sql/operators/ResultBlob.h"

#include "engine/cursor/Cursor.h"

void CopyBlobIntoResult(TZDBCursor& source, int32_t fieldNo, TZDBCursor& target,
                        int32_t targetFieldNo) {
    source.CopyFieldValue(fieldNo, target, targetFieldNo);
}
