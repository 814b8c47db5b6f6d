/*
 * Compares index keys for a scan by building full keys from memory records or from condition key
 * buffers, then comparing them through the index's key reference over a given count of leading
 * columns. KeyFieldCount clamps a condition's column count to the index. PrefixLength measures the
 * text value in a partial condition's last column, and Compare uses that length to cut the column.
 * Satisfies maps a record-to-condition comparison onto the condition's operator. CompareConditions
 * compares two conditions over the shorter of their prefix lengths.
 */
#include "engine/tables/ScanKeyCompare.h"

#include "engine/tables/BaseIndexManager.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/ScanSearchCondition.h"

#include <algorithm>
#include <cstring>
#include <vector>

int32_t TZDBScanKeyCompare::ColumnCount(int32_t indexID) {
    return static_cast<int32_t>(indexes_.GetIndex(indexID).KeyRef().Columns().size());
}

// A positive KeyFieldCount above the index's column count is cut to that count, and zero or a
// negative value means all columns. Example: on a 3-column index, KeyFieldCount 5 gives 3 and
// KeyFieldCount 0 gives 3.
int32_t TZDBScanKeyCompare::KeyFieldCount(const TZDBScanSearchCondition& condition) {
    const int32_t all = ColumnCount(condition.IndexID);
    return condition.KeyFieldCount > 0 ? std::min(condition.KeyFieldCount, all) : all;
}

int32_t TZDBScanKeyCompare::PrefixLength(TZDBRecordKeyRef& keyRef,
                                         const TZDBScanSearchCondition& condition,
                                         int32_t conditionColumns, int32_t count) {
    // A prefix length applies only to a partial condition, and only when the compared column count
    // equals the condition's own. Only then is the cut column the condition's last; comparing
    // fewer columns leaves that column out entirely.
    if (!condition.PartialKey || conditionColumns != count || count < 1) return -1;
    const TZDBKeyColumn& column = keyRef.Columns()[static_cast<size_t>(count - 1)];
    if (!IsBaseTextType(column.BaseFieldType)) return -1;
    const uint8_t* record = condition.KeyBuffer.data();
    // When the bit numbered FieldNo in the key buffer's leading bytes is set, the column gets no
    // prefix length.
    if ((record[column.FieldNo / 8] >> (column.FieldNo % 8)) & 1) return -1;
    const uint8_t* data = record + column.MemoryOffset;
    // The last byte of the column's full key size is never scanned, so the count is bounded by
    // FullKeySize - 1 bytes.
    const int32_t size = column.FullKeySize - 1;
    int32_t length = 0;
    // Wide text counts two-byte characters up to a zero pair. Example: with FullKeySize 9 (size 8)
    // and data a,0,b,0,0,0, length becomes 1 and then 2, and stops at the zero pair, giving 2.
    if (IsBaseWideTextType(column.BaseFieldType)) {
        while (2 * length + 1 < size && (data[2 * length] != 0 || data[2 * length + 1] != 0))
            ++length;
        return length;
    }
    // Narrow text counts bytes up to the first zero byte or the size limit, whichever comes first.
    while (length < size && data[length] != 0)
        ++length;
    return length;
}

int32_t TZDBScanKeyCompare::PrefixLength(const TZDBScanSearchCondition& condition) {
    const int32_t count = KeyFieldCount(condition);
    return PrefixLength(indexes_.GetIndex(condition.IndexID).KeyRef(), condition, count, count);
}

int TZDBScanKeyCompare::Compare(TZDBRecordKeyRef& keyRef, const uint8_t* a, const uint8_t* b,
                                int32_t count, int32_t partialLength) {
    // Both sides are built into full-size keys, whether they come from records or from condition
    // key buffers, so the comparison always works on whole keys.
    std::vector<uint8_t> keyA(static_cast<size_t>(keyRef.FullKeySize()));
    std::vector<uint8_t> keyB(keyA.size());
    keyRef.BuildFullKey(a, keyA.data());
    keyRef.BuildFullKey(b, keyB.data());
    // While it lives, the scope object sets on keyRef the compared column count and the prefix cut
    // of the last column, and that covers the comparison below.
    TZDBRecordKeyRef::TSearchColumnsScope compared(keyRef, count, partialLength);
    return keyRef.CompareFullKeys(keyA.data(), keyB.data());
}

int TZDBScanKeyCompare::CompareRecords(int32_t indexID, const uint8_t* a, const uint8_t* b,
                                       int32_t count) {
    // Passing -1 means no column is cut to a prefix.
    return Compare(indexes_.GetIndex(indexID).KeyRef(), a, b, count, -1);
}

int TZDBScanKeyCompare::CompareConditions(const TZDBScanSearchCondition& a,
                                          const TZDBScanSearchCondition& b, int32_t count) {
    TZDBRecordKeyRef& keyRef = indexes_.GetIndex(a.IndexID).KeyRef();
    // Each condition gets a prefix length only when count equals its own column count; otherwise
    // it gets -1.
    const int32_t prefixA = PrefixLength(keyRef, a, KeyFieldCount(a), count);
    const int32_t prefixB = PrefixLength(keyRef, b, KeyFieldCount(b), count);
    // Two prefixes agree when the shorter is a prefix of the longer.
    const int32_t partial = prefixA < 0   ? prefixB
                            : prefixB < 0 ? prefixA
                                          : std::min(prefixA, prefixB);
    // Both key buffers are read as memory records of a's index, so b must belong to the same
    // index.
    return Compare(keyRef, a.KeyBuffer.data(), b.KeyBuffer.data(), count, partial);
}

bool TZDBScanKeyCompare::Satisfies(const uint8_t* record,
                                   const TZDBScanSearchCondition& condition) {
    TZDBRecordKeyRef& keyRef = indexes_.GetIndex(condition.IndexID).KeyRef();
    const int32_t count = KeyFieldCount(condition);
    // The record is on the left. So r < 0 means the record's key comes before the condition's key,
    // and soLess then holds for records below the bound.
    const int r = Compare(keyRef, record, condition.KeyBuffer.data(), count,
                          PrefixLength(keyRef, condition, count, count));
    switch (condition.Operator) {
    case soEqual:
        return r == 0;
    case soLess:
        return r < 0;
    case soGreater:
        return r > 0;
    case soLessOrEqual:
        return r <= 0;
    case soGreaterOrEqual:
        return r >= 0;
    // Any other operator puts no restriction on the key, so the record passes.
    default:
        return true;
    }
}
