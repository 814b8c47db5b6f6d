#pragma once
// The value comparison nodes use: the comparison of values (raw TZDBCompareResult codes, NULLs
// not folded), with a path for single-byte texts that needs no copy, and an answer to equality
// alone that skips the collator where bytes decide it.
#include "engine/values/ZDBVariant.h"

#include <cstdint>

// maxChars -1: whole texts; else only that many leading characters (a prefix comparison).
// equalityOnly: the caller tells equal from not equal only; any unequal result is zcrLess or
// zcrGreater without meaning.
int CompareExprValues(const TZDBVariant& left, const TZDBVariant& right, bool ignoreCase,
                      int32_t maxChars, bool equalityOnly);
// Characters of a text value (0 for NULL and non-text values).
int32_t TextLength(const TZDBVariant& value);
