#pragma once
// TZDBScanKeyCompare: how a scan compares keys of an index: a record against a condition (to
// test a condition on a record) and two conditions against each other (to merge them). Keys
// compare whole (full keys, never the cut prefixes of the B-tree), over the leading columns the
// conditions use, in index order (descending columns reversed).
//
// A partial (prefix) condition compares its last column only over the length of its value, so
// "abc" and the prefix "ab" agree.
#include <cstdint>

class TZDBBaseIndexManager;
class TZDBRecordKeyRef;
class TZDBScanSearchCondition;

class TZDBScanKeyCompare {
public:
    explicit TZDBScanKeyCompare(TZDBBaseIndexManager& indexes) : indexes_(indexes) {}

    int32_t ColumnCount(int32_t indexID);
    // The columns a condition uses (KeyFieldCount 0 means all).
    int32_t KeyFieldCount(const TZDBScanSearchCondition& condition);
    // The keys of two conditions of one index over their first `count` columns: < 0, 0, > 0.
    int CompareConditions(const TZDBScanSearchCondition& a, const TZDBScanSearchCondition& b,
                          int32_t count);
    // The keys of two memory records over the index's first `count` columns.
    int CompareRecords(int32_t indexID, const uint8_t* a, const uint8_t* b, int32_t count);
    // Characters of a prefix condition's value in its last column; -1 for other conditions.
    int32_t PrefixLength(const TZDBScanSearchCondition& condition);
    // Whether the record's key stands to the condition's key as its operator says.
    bool Satisfies(const uint8_t* record, const TZDBScanSearchCondition& condition);

private:
    // Characters of the condition's value in column `count` when it is a prefix there; else -1.
    static int32_t PrefixLength(TZDBRecordKeyRef& keyRef, const TZDBScanSearchCondition& condition,
                                int32_t conditionColumns, int32_t count);
    static int Compare(TZDBRecordKeyRef& keyRef, const uint8_t* a, const uint8_t* b, int32_t count,
                       int32_t partialLength);

    TZDBBaseIndexManager& indexes_;
};
