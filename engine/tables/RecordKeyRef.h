#pragma once
// TZDBRecordKeyRef: the key of a record index, built from the index's columns and the table's
// fields. Each column is a flag byte (1 = NULL) and the field's memory data; a long text or
// byte column (MemoryDataSize above the column's MaxIndexedSize) keeps only MaxIndexedSize
// bytes followed by two zero bytes. A full key holds every column whole. Leaf references are
// record identifiers, which order entries with equal keys.
//
// Two keys compare column by column with the typed value comparison (NULL first, descending
// columns reversed). When a cut column compares equal in a leaf and the search value fills the
// whole cut width, the prefixes cannot decide: the entry's record is read and the full keys of
// the two records decide. Node searches never read records.
#include "engine/tables/BTreeKeyRef.h"
#include "engine/tables/RecordIDOrder.h"

#include <vector>

class TZDBBaseRecordManager;
class TZDBFieldDefs;
class TZDBIndexDef;

class TZDBRecordKeyRef : public TZDBBTreeKeyRef {
public:
    // "Cannot find index field '%s'" (20043); a BLOB field "Cannot index BLOB field '%s'. ..."
    // (20295).
    TZDBRecordKeyRef(const TZDBIndexDef& index, const TZDBFieldDefs& fields);

    int CompareKeys(const uint8_t* search, const uint8_t* entry, const uint8_t* entryReference,
                    bool leaf) override;
    int CompareFullKeys(const uint8_t* a, const uint8_t* b) override;
    bool OrdersByReference() const override { return true; }
    int CompareReferences(const uint8_t* a, const uint8_t* b) const override;

    // Where entries' records are read when cut keys tie; without it ties stand.
    void SetRecordSource(TZDBBaseRecordManager* records, int32_t session) {
        records_ = records;
        session_ = session;
    }
    // The key of a memory record; the record is remembered as the search's source.
    void BuildKey(const uint8_t* record, uint8_t* key);
    void BuildFullKey(const uint8_t* record, uint8_t* fullKey) const;
    // The full keys of two memory records compared.
    int CompareRecords(const uint8_t* a, const uint8_t* b);
    // The memory record the last key was built from.
    const uint8_t* SourceRecord() const { return source_; }
    // Compares only the first `count` columns; the last of them over `partialLength`
    // characters when that is not -1 (a prefix search).
    void SetSearchColumns(int32_t count, int32_t partialLength);

    // Narrows the comparisons for one search and widens them again to every column when it
    // ends, also on failure.
    class TSearchColumnsScope {
    public:
        TSearchColumnsScope(TZDBRecordKeyRef& keyRef, int32_t count, int32_t partialLength)
            : keyRef_(keyRef) {
            keyRef_.SetSearchColumns(count, partialLength);
        }
        ~TSearchColumnsScope() { keyRef_.SetSearchColumns(0, -1); }
        TSearchColumnsScope(const TSearchColumnsScope&) = delete;
        TSearchColumnsScope& operator=(const TSearchColumnsScope&) = delete;

    private:
        TZDBRecordKeyRef& keyRef_;
    };

private:
    int CompareWithRecord(const uint8_t* entryReference);

    TZDBBaseRecordManager* records_ = nullptr;
    int32_t session_ = -1;
    int32_t recordSize_ = 0;
    const uint8_t* source_ = nullptr;
    bool sourceFullKeyValid_ = false;
    std::vector<uint8_t> sourceFullKey_;
    std::vector<uint8_t> entryFullKey_;
    std::vector<uint8_t> entryRecord_;
};
