#pragma once
// TZDBMemoryBlobStore: the BLOB values of a memory table. Each value is one engine memory block
// holding its stored form (the bytes of a compressed BLOB stream) with the descriptor beside it
// (block count, uncompressed size), known by a handle. A BLOB field's 10-byte memory slot holds
// the handle of the stored record's value in its first 4 bytes and, while a record buffer has a
// new value not yet written, that value's handle in its last 4 bytes (where the cursor looks for
// a buffer's own BLOB item).
//
// Contract:
// - A stored record owns the values its slots name; a value written through a stream belongs to
//   the record buffer until the record is stored (Store), or is freed with the buffer's values
//   (FreeRecord, FreeField). Values never move between records: inserting a buffer that names
//   another record's value gives the new record a value of its own (sharing the unchanging
//   bytes), so deleting one record never frees what another one reads.
// - An empty value is not kept: the field becomes null.
// - Runs under the table data's calls and locks; takes no lock of its own.
#include "engine/tables/BlobFieldStream.h"
#include "engine/tables/BlobValue.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class TZDBFieldDefs;
class TZDBFieldDef;

class TZDBMemoryBlobStore {
public:
    explicit TZDBMemoryBlobStore(const TZDBFieldDefs& fields) : fields_(fields) {}
    TZDBMemoryBlobStore(const TZDBMemoryBlobStore&) = delete;
    TZDBMemoryBlobStore& operator=(const TZDBMemoryBlobStore&) = delete;

    // A stream on the field: empty for writing, or with wantValue the buffer's value for
    // reading. "Stream block size = 0 is not allowed" (10420); a non-null field whose value is
    // not there: "Nil pointer occured" (10003).
    std::unique_ptr<TZDBBlobFieldStream> OpenStream(const uint8_t* record, int32_t fieldNo,
                                                    bool wantValue, bool memoryOnly) const;
    // The value becomes the buffer's new value of the field (null when empty).
    void SetValue(uint8_t* record, int32_t fieldNo, TZDBBlobValue value);
    // A copy of the field's value (sharing its bytes); empty for a null field.
    TZDBBlobValue GetValue(const uint8_t* record, int32_t fieldNo) const;
    // The buffer's new value of the field (or of every field) is freed; the stored value stays.
    void FreeField(uint8_t* record, int32_t fieldNo);
    void FreeRecord(uint8_t* record);

    // Before the record is stored: its new values become the record's own, replacing (and
    // freeing) the values it had; an inserted record takes its own copy of a value it names
    // without owning it.
    void Store(uint8_t* record, bool inserting);
    // An insert that failed after Store: the values become the buffer's new ones again.
    void Unstore(uint8_t* record);
    // Before the record is deleted: its values are freed.
    void DeleteRecord(const uint8_t* record);
    // Every value goes (the table is emptied).
    void Clear();

    size_t ValueCount() const { return values_.size(); }

private:
    const TZDBFieldDef* BlobField(int32_t fieldNo) const;
    uint32_t Add(TZDBBlobValue value);
    void Free(uint32_t handle);
    // The buffer's value: its new one, else the stored record's; null when the field has none.
    const TZDBBlobValue* Find(const uint8_t* slot) const;

    const TZDBFieldDefs& fields_;
    std::unordered_map<uint32_t, TZDBBlobValue> values_;
    uint32_t lastHandle_ = 0;
};
