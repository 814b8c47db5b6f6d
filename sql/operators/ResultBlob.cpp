#include "sql/operators/ResultBlob.h"

#include "engine/cursor/Cursor.h"

void CopyBlobIntoResult(TZDBCursor& source, int32_t fieldNo, TZDBCursor& target,
                        int32_t targetFieldNo) {
    // A stored value of a disk table stays where it is: the result links to it (a catalogue
    // listing would otherwise copy every picture), and reads it back only while its record is
    // unchanged. Other values are copied.
    source.LinkFieldValue(fieldNo, target, targetFieldNo);
}
