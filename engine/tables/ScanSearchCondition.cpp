/*
 * Builds scan conditions that copy the caller's key record into an owned buffer and hand it back
 * as a range bound.
 */
#include "engine/tables/ScanSearchCondition.h"

TZDBScanSearchCondition::TZDBScanSearchCondition(int32_t indexID, TZDBSearchOperator op,
                                                 const uint8_t* keyRecord, int32_t keyRecordSize,
                                                 int32_t keyFieldCount, bool partialKey)
    : Operator(op), KeyBuffer(keyRecord, keyRecord + keyRecordSize), KeyFieldCount(keyFieldCount),
      IndexID(indexID), PartialKey(partialKey) {}

TZDBRangeBound TZDBScanSearchCondition::Bound() const {
    // An empty buffer, from the default constructor or a key size of 0, gives a null key pointer
    // rather than data() of an empty vector.
    return {KeyBuffer.empty() ? nullptr : KeyBuffer.data(), KeyFieldCount, PartialKey, Operator};
}
