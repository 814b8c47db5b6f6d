/*
 * Lays out the cut keys and full keys of a record index and compares them for the B-tree. The
 * constructor fixes each column's offset and size in both key forms. BuildKey fills a key from a
 * memory record and remembers that record as the source. In a leaf, CompareKeys hands a tie on a
 * cut column to CompareWithRecord, which reads the entry's record through the record source set by
 * SetRecordSource and compares the two full keys. SetSearchColumns limits CompareKeys and
 * CompareFullKeys to the first columns, the last of them optionally as a prefix.
 */
#include "engine/tables/RecordKeyRef.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/BaseRecordManager.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDefs.h"
#include "engine/values/ValueBytes.h"
#include "engine/values/ValueCompare.h"
#include "engine/values/ZDBVariant.h"

#include <algorithm>
#include <cstring>

namespace {

// Types whose stored value ends at a terminator, so a prefix followed by zero bytes still
// reads as a (shorter) value of the type. Only these may be cut.
bool IsCuttable(uint8_t base) {
    return IsBaseTextType(base) || base == bftBytes || base == bftVarBytes;
}

bool IsNull(const uint8_t* record, int32_t fieldNo) {
    // One null bit per field, lowest bit first: field 10 is bit 2 of byte 1.
    return (record[fieldNo / 8] >> (fieldNo % 8)) & 1;
}

int Sign(int64_t a, int64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// The typed comparison of two column values of one type other than an integer.
int CompareData(const TZDBKeyColumn& c, const uint8_t* a, const uint8_t* b, int32_t size) {
    // VARBYTES hold their bytes as BYTES do; the value comparison knows only the latter.
    const uint8_t type = c.BaseFieldType == bftVarBytes ? uint8_t(bftBytes) : c.BaseFieldType;
    return CompareResultSign(CompareValueData({type, a, size, false}, {type, b, size, false},
                                              c.CaseInsensitive, c.PartialLength, false));
}

// Integers (ids, numbers: most keys) are compared right here, without the typed comparison.
inline int CompareColumn(const TZDBKeyColumn& c, const uint8_t* a, const uint8_t* b, int32_t size) {
    int r;
    // A nonzero flag byte means NULL. Two NULLs are equal and a NULL sorts before any value,
    // before the descending reversal.
    if ((a[0] | b[0]) != 0)
        r = a[0] != 0 && b[0] != 0 ? 0 : a[0] != 0 ? -1 : 1;
    else if (IsBaseIntegerType(c.BaseFieldType))
        r = Sign(zdb::LoadIntegerValue(c.BaseFieldType, a + 1),
                 zdb::LoadIntegerValue(c.BaseFieldType, b + 1));
    else
        r = CompareData(c, a + 1, b + 1, size - 1);
    return c.Descending ? -r : r;
}

// Whether a cut column's value fills the whole cut: no terminator inside the kept prefix.
bool FillsPrefix(const TZDBKeyColumn& c, const uint8_t* column) {
    if (column[0] != 0) return false;
    const uint8_t* data = column + 1;
    // The prefix bytes kept after the flag: MaxIndexedSize 20 gives KeySize 23 and Allowance 2, so
    // 20 bytes are checked.
    const int32_t kept = c.KeySize - c.Allowance - 1;
    if (IsBaseWideTextType(c.BaseFieldType)) {
        // Wide text ends at a zero 16-bit character at an even offset, so single zero bytes inside
        // a character do not count.
        for (int32_t i = 0; i + 1 < kept; i += 2)
            if (data[i] == 0 && data[i + 1] == 0) return false;
        return true;
    }
    return std::memchr(data, 0, static_cast<size_t>(kept)) == nullptr;
}

} // namespace

TZDBRecordKeyRef::TZDBRecordKeyRef(const TZDBIndexDef& index, const TZDBFieldDefs& fields) {
    std::vector<TZDBKeyColumn> columns;
    int32_t offset = 0;
    int32_t fullOffset = 0;
    for (int32_t i = 0; i < index.ColumnCount(); ++i) {
        const TZDBIndexColumn& ic = index.GetColumn(i);
        const int32_t fieldNo = fields.IndexOfName(ic.FieldName);
        if (fieldNo < 0) throw EZDBException(20043, "Cannot find index field '%s'", {ic.FieldName});
        const TZDBFieldDef& field = fields.GetFieldDef(fieldNo);
        if (IsBaseBlobType(field.BaseFieldType))
            throw EZDBException(20295,
                                "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is "
                                "not supported yet, please use CAST(blob_field, string) function "
                                "to convert BLOB field to a string expression before indexing.",
                                {field.Name});
        TZDBKeyColumn c;
        c.FieldNo = fieldNo;
        c.MemoryOffset = field.MemoryOffset;
        c.BaseFieldType = field.BaseFieldType;
        c.Descending = ic.Descending;
        c.CaseInsensitive = ic.CaseInsensitive;
        c.FullKeySize = field.MemoryDataSize + 1;
        // A wide text prefix keeps whole 16-bit characters.
        int32_t kept = ic.MaxIndexedSize;
        // Odd sizes round down and the minimum is 2 bytes: 7 becomes 6, and 1 becomes 2.
        if (IsBaseWideTextType(field.BaseFieldType)) kept = std::max(2, kept & ~1);
        if (IsCuttable(field.BaseFieldType) && ic.MaxIndexedSize > 0 &&
            kept < field.MemoryDataSize) {
            // The key holds the flag, the kept prefix and two zero bytes that BuildKey leaves
            // cleared, so the prefix reads as terminated. For example, MemoryDataSize 101 with
            // MaxIndexedSize 20 gives 23.
            c.KeySize = kept + 3;
            c.Allowance = 2;
        } else {
            c.KeySize = field.MemoryDataSize + 1;
        }
        c.KeyOffset = offset;
        c.FullKeyOffset = fullOffset;
        offset += c.KeySize;
        fullOffset += c.FullKeySize;
        columns.push_back(c);
    }
    SetColumns(std::move(columns), TZDBRecordID::Size);
    recordSize_ = fields.MemoryRecordSize();
    sourceFullKey_.resize(static_cast<size_t>(fullKeySize_));
    entryFullKey_.resize(static_cast<size_t>(fullKeySize_));
    entryRecord_.resize(static_cast<size_t>(recordSize_));
}

void TZDBRecordKeyRef::SetSearchColumns(int32_t count, int32_t partialLength) {
    // A count of 0 or less selects every column.
    SetColumnCount(count <= 0 ? static_cast<int32_t>(columns_.size()) : count);
    // PartialLength is reset on every column so that only the last searched column can carry a
    // prefix length.
    for (TZDBKeyColumn& c : columns_)
        c.PartialLength = -1;
    if (partialLength >= 0 && columnCount_ > 0)
        columns_[static_cast<size_t>(columnCount_ - 1)].PartialLength = partialLength;
}

void TZDBRecordKeyRef::BuildKey(const uint8_t* record, uint8_t* key) {
    // Clearing first leaves the data bytes of NULL columns and the two trailing bytes of cut
    // columns at zero.
    std::memset(key, 0, static_cast<size_t>(keySize_));
    for (const TZDBKeyColumn& c : columns_) {
        uint8_t* column = key + c.KeyOffset;
        if (IsNull(record, c.FieldNo)) {
            column[0] = 1;
            continue;
        }
        // A cut column copies only its prefix; a whole column copies all MemoryDataSize bytes.
        std::memcpy(column + 1, record + c.MemoryOffset,
                    static_cast<size_t>(c.KeySize - c.Allowance - 1));
    }
    // Only the pointer is kept, so the record must stay valid while searches compare against it.
    source_ = record;
    // The cached full key belonged to the previous source, so it must be rebuilt before it is used
    // again.
    sourceFullKeyValid_ = false;
}

void TZDBRecordKeyRef::BuildFullKey(const uint8_t* record, uint8_t* fullKey) const {
    std::memset(fullKey, 0, static_cast<size_t>(fullKeySize_));
    for (const TZDBKeyColumn& c : columns_) {
        uint8_t* column = fullKey + c.FullKeyOffset;
        if (IsNull(record, c.FieldNo))
            column[0] = 1;
        else
            std::memcpy(column + 1, record + c.MemoryOffset,
                        static_cast<size_t>(c.FullKeySize - 1));
    }
}

int TZDBRecordKeyRef::CompareKeys(const uint8_t* search, const uint8_t* entry,
                                  const uint8_t* entryReference, bool leaf) {
    // One whole column (an id, a number) is the common index: no loop, no look past a prefix.
    if (columnCount_ == 1 && columns_[0].Allowance == 0)
        return CompareColumn(columns_[0], search, entry, columns_[0].KeySize);
    for (int32_t i = 0; i < columnCount_; ++i) {
        const TZDBKeyColumn& c = columns_[static_cast<size_t>(i)];
        const int r = CompareColumn(c, search + c.KeyOffset, entry + c.KeyOffset, c.KeySize);
        if (r != 0) return r;
        // A search prefix that contains a terminator holds the whole value, so the tie is real.
        // Only a prefix with no terminator can hide a longer value, and only leaves have a record
        // reference to read.
        if (c.Allowance > 0 && leaf && entryReference != nullptr &&
            FillsPrefix(c, search + c.KeyOffset))
            return CompareWithRecord(entryReference);
    }
    return 0;
}

int TZDBRecordKeyRef::CompareWithRecord(const uint8_t* entryReference) {
    // Without a record source or a source record, a tie on the prefix stands as equal.
    if (records_ == nullptr || source_ == nullptr) return 0;
    if (!records_->ReadRecord(session_, TZDBRecordID::Load(entryReference), entryRecord_.data()))
        throw EZDBException("Cannot retreive record for index", 20170);
    // The source's full key is built at most once per BuildKey and reused for every entry the
    // search reads.
    if (!sourceFullKeyValid_) {
        BuildFullKey(source_, sourceFullKey_.data());
        sourceFullKeyValid_ = true;
    }
    BuildFullKey(entryRecord_.data(), entryFullKey_.data());
    return CompareFullKeys(sourceFullKey_.data(), entryFullKey_.data());
}

int TZDBRecordKeyRef::CompareFullKeys(const uint8_t* a, const uint8_t* b) {
    for (int32_t i = 0; i < columnCount_; ++i) {
        const TZDBKeyColumn& c = columns_[static_cast<size_t>(i)];
        // Full columns are compared at their whole width, and only over the columns selected by
        // SetSearchColumns.
        const int r = CompareColumn(c, a + c.FullKeyOffset, b + c.FullKeyOffset, c.FullKeySize);
        if (r != 0) return r;
    }
    return 0;
}

int TZDBRecordKeyRef::CompareRecords(const uint8_t* a, const uint8_t* b) {
    // Local buffers keep the cached source and entry keys untouched.
    std::vector<uint8_t> ka(static_cast<size_t>(fullKeySize_));
    std::vector<uint8_t> kb(static_cast<size_t>(fullKeySize_));
    BuildFullKey(a, ka.data());
    BuildFullKey(b, kb.data());
    return CompareFullKeys(ka.data(), kb.data());
}

int TZDBRecordKeyRef::CompareReferences(const uint8_t* a, const uint8_t* b) const {
    return CompareStoredRecordIDs(a, b);
}
