#pragma once
// Merging the conditions of a scan: the index conditions of each index are intersected into as
// few bounds as possible, contradictions are found before any record is read, and repeated
// conditions are dropped. Expression conditions follow the index conditions unchanged.
//
// Rules for two conditions of one index, their keys compared over the smaller key field count:
// - equal and equal: different keys leave nothing; equal keys keep the more exact condition
//   (more key fields; a whole value before a prefix; the longer prefix);
// - equal and a bound: the equal stays when its key satisfies the bound, else nothing is left;
// - two lower (upper) bounds: the larger (smaller) key stays, the strict one on equal keys;
// - a lower and an upper bound that leave no key between them leave nothing; equal keys with
//   both sides inclusive become one equal condition; otherwise both stay.
// Pairs whose comparison would not decide (a bound using more key fields than the equal, bounds
// of different key field counts, a prefix against a bound) both stay.
#include "engine/tables/ScanSearchConditionArray.h"

class TZDBScanKeyCompare;

// Fills `merged` from `conditions`; false when the conditions contradict each other (the scan
// finds nothing).
bool MergeScanConditions(const TZDBScanSearchConditionArray& conditions, TZDBScanKeyCompare& keys,
                         TZDBScanSearchConditionArray& merged);
