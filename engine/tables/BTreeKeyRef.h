#pragma once
// TZDBBTreeKeyRef: what a B-tree knows about its keys: their sizes, their columns and how two
// keys compare. Keys are byte strings of KeySize bytes; each column is a flag byte (1 = NULL)
// followed by the column's data. A "full" key holds every column whole; a key may hold a cut
// prefix of long columns (see TZDBRecordKeyRef).
#include <cstddef>
#include <cstdint>
#include <vector>

struct TZDBKeyColumn {
    int32_t KeyOffset = 0;     // in the key
    int32_t FullKeyOffset = 0; // in the full key
    int32_t MemoryOffset = 0;  // of the field in a memory record
    int32_t FieldNo = 0;       // position in the table's field list
    int32_t KeySize = 0;       // flag byte + data (+ allowance)
    int32_t FullKeySize = 0;   // flag byte + the field's whole memory data
    int32_t Allowance = 0;     // 2 zero bytes after a cut prefix, else 0
    uint8_t BaseFieldType = 0;
    bool Descending = false;
    bool CaseInsensitive = false;
    int32_t PartialLength = -1; // characters compared by a partial key search; -1 = whole value
};

class TZDBBTreeKeyRef {
public:
    virtual ~TZDBBTreeKeyRef() = default;

    // Slot 0: how many leading columns searches compare (all by default).
    virtual void SetColumnCount(int32_t count);
    // Slot 1: search key against an entry's key: < 0, 0, > 0. A leaf comparison may look past
    // a cut prefix (the entry's reference says where its record is); a node comparison never
    // does.
    virtual int CompareKeys(const uint8_t* search, const uint8_t* entry,
                            const uint8_t* entryReference, bool leaf) = 0;
    // Slot 2: two full keys, every active column whole.
    virtual int CompareFullKeys(const uint8_t* a, const uint8_t* b) = 0;
    // Whether equal keys are ordered by their references (record identifiers), and that order.
    virtual bool OrdersByReference() const { return false; }
    virtual int CompareReferences(const uint8_t* a, const uint8_t* b) const;

    int32_t KeySize() const { return keySize_; }
    int32_t FullKeySize() const { return fullKeySize_; }
    uint16_t ReferenceSize() const { return referenceSize_; }
    int32_t ColumnCount() const { return columnCount_; }
    const std::vector<TZDBKeyColumn>& Columns() const { return columns_; }
    TZDBKeyColumn& Column(int32_t i) { return columns_[static_cast<size_t>(i)]; }
    // Whether some column holds only a prefix of its value.
    bool IsTruncated() const { return keySize_ != fullKeySize_; }

protected:
    // Sets the columns and the sizes they add up to; every column becomes active.
    void SetColumns(std::vector<TZDBKeyColumn> columns, uint16_t referenceSize);

    std::vector<TZDBKeyColumn> columns_;
    int32_t columnCount_ = 0;
    int32_t keySize_ = 0;
    int32_t fullKeySize_ = 0;
    uint16_t referenceSize_ = 0;
};
