#pragma once
// The errors every B-tree operation raises alike when it meets a page or a position that does
// not fit the tree: one text and code for each, whichever operation finds it.
#include <cstdint>

namespace BTreeErrors {

// "Index integrity violated. PageNo=%d EntryNo=%d" (20028 unless another code is given).
[[noreturn]] void Violated(int32_t pageNo, int32_t entryNo, int32_t code = 20028);
// "Index integrity violated. Circular links. PageNo=%d EntryNo=%d" (20032).
[[noreturn]] void CircularLinks(int32_t pageNo, int32_t entryNo);
// "Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d" (20033, or 20034 for a
// wrong forward link).
[[noreturn]] void InvalidLink(int32_t pageNo, int32_t entryNo, int32_t code = 20033);
// "Index error: invalid position" (20069).
[[noreturn]] void InvalidPosition();

} // namespace BTreeErrors
