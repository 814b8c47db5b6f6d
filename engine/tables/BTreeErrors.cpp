/*
 * Raises the shared B-tree errors as EZDBException, each with its fixed text, its code, and the
 * page and entry numbers filled in.
 */
#include "engine/tables/BTreeErrors.h"

#include "engine/base/ZDBException.h"

namespace BTreeErrors {

void Violated(int32_t pageNo, int32_t entryNo, int32_t code) {
    // The code defaults to 20028; callers pass others to tell which check failed.
    throw EZDBException(code, "Index integrity violated. PageNo=%d EntryNo=%d", {pageNo, entryNo});
}

void CircularLinks(int32_t pageNo, int32_t entryNo) {
    throw EZDBException(20032, "Index integrity violated. Circular links. PageNo=%d EntryNo=%d",
                        {pageNo, entryNo});
}

void InvalidLink(int32_t pageNo, int32_t entryNo, int32_t code) {
    throw EZDBException(code, "Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d",
                        {pageNo, entryNo});
}

void InvalidPosition() {
    throw EZDBException("Index error: invalid position", 20069);
}

} // namespace BTreeErrors
