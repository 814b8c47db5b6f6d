#pragma once
// How a BLOB value reaches a temporary result table: the one place that decides it. The rows
// of a SELECT ... INTO target do not come here; they get real copies.
#include <cstdint>

class TZDBCursor;

// The value of the source cursor's field (in the source's current buffer) becomes the value of
// the target's field in the record the target is inserting.
void CopyBlobIntoResult(TZDBCursor& source, int32_t fieldNo, TZDBCursor& target,
                        int32_t targetFieldNo);
