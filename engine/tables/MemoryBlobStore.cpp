/*
 * Keeps a memory table's BLOB values in one handle-keyed map and moves handles between the two
 * halves of each field slot. One half is the record's stored handle, read at the slot's start by
 * StoredHandle; the other is the buffer's new handle, kept through TZDBBlobReference. SetValue and
 * streams put values under the new handle. Store makes that handle the stored one before a record
 * is written, Unstore reverses this after a failed insert, and the Free and Delete calls drop
 * values by handle.
 */
#include "engine/tables/MemoryBlobStore.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/tables/BlobReference.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/FieldDefs.h"

namespace {

uint32_t StoredHandle(const uint8_t* slot) {
    return zdb::LoadLE<uint32_t>(slot);
}

void SetStoredHandle(uint8_t* slot, uint32_t handle) {
    zdb::StoreLE(slot, handle);
}

} // namespace

// Every per-field call goes through here, so a bad field number or a non-BLOB field raises 10000
// before any slot offset is used.
const TZDBFieldDef* TZDBMemoryBlobStore::BlobField(int32_t fieldNo) const {
    if (fieldNo < 0 || fieldNo >= fields_.Count() ||
        !IsBaseBlobType(fields_.GetFieldDef(fieldNo).BaseFieldType))
        throw EZDBException(10000, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, fields_.Count()});
    return &fields_.GetFieldDef(fieldNo);
}

uint32_t TZDBMemoryBlobStore::Add(TZDBBlobValue value) {
    // Handles are never 0 (no value) and never one in use.
    do {
        ++lastHandle_;
    } while (lastHandle_ == 0 || values_.count(lastHandle_) != 0);
    values_.emplace(lastHandle_, std::move(value));
    return lastHandle_;
}

void TZDBMemoryBlobStore::Free(uint32_t handle) {
    if (handle != 0) values_.erase(handle);
}

const TZDBBlobValue* TZDBMemoryBlobStore::Find(const uint8_t* slot) const {
    // The new handle wins over the stored one, so a buffer being edited reads its own value; a
    // handle missing from the map yields null.
    uint32_t handle = TZDBBlobReference::LoadHandle(slot);
    if (handle == 0) handle = StoredHandle(slot);
    const auto found = values_.find(handle);
    return found == values_.end() ? nullptr : &found->second;
}

std::unique_ptr<TZDBBlobFieldStream> TZDBMemoryBlobStore::OpenStream(const uint8_t* record,
                                                                     int32_t fieldNo,
                                                                     bool wantValue,
                                                                     bool memoryOnly) const {
    const TZDBFieldDef& field = *BlobField(fieldNo);
    if (field.BlobBlockSize == 0)
        throw EZDBException("Stream block size = 0 is not allowed", 10420);
    if (!wantValue || record == nullptr || IsFieldNull(record, fieldNo))
        return std::make_unique<TZDBBlobFieldStream>(field, nullptr, memoryOnly);
    const TZDBBlobValue* value = Find(record + field.MemoryOffset);
    if (value == nullptr) throw EZDBException("Nil pointer occured", 10003);
    return std::make_unique<TZDBBlobFieldStream>(field, value, memoryOnly);
}

void TZDBMemoryBlobStore::SetValue(uint8_t* record, int32_t fieldNo, TZDBBlobValue value) {
    uint8_t* slot = record + BlobField(fieldNo)->MemoryOffset;
    if (value.BlockCount < 0 || value.UncompressedSize < 0)
        throw EZDBException("Invalid blob field size", 20248);
    Free(TZDBBlobReference::LoadHandle(slot));
    // Cleared before Add so that, should Add throw, the slot never names the freed handle.
    TZDBBlobReference::StoreHandle(slot, 0);
    const bool empty = value.UncompressedSize == 0;
    // An empty new value still takes the slot's place, so that storing the record drops the
    // value it had; it holds no bytes.
    TZDBBlobReference::StoreHandle(slot, Add(empty ? TZDBBlobValue{} : std::move(value)));
    // The empty value sits under the new handle while the field reads as null; Store later sees
    // size 0, frees it, and on an update also frees the record's old value.
    SetFieldNull(record, fieldNo, empty);
}

TZDBBlobValue TZDBMemoryBlobStore::GetValue(const uint8_t* record, int32_t fieldNo) const {
    const TZDBFieldDef& field = *BlobField(fieldNo);
    if (IsFieldNull(record, fieldNo)) return {};
    const TZDBBlobValue* value = Find(record + field.MemoryOffset);
    return value == nullptr ? TZDBBlobValue{} : *value;
}

void TZDBMemoryBlobStore::FreeField(uint8_t* record, int32_t fieldNo) {
    uint8_t* slot = record + BlobField(fieldNo)->MemoryOffset;
    Free(TZDBBlobReference::LoadHandle(slot));
    TZDBBlobReference::StoreHandle(slot, 0);
}

void TZDBMemoryBlobStore::FreeRecord(uint8_t* record) {
    for (int32_t i = 0; i < fields_.Count(); ++i)
        if (IsBaseBlobType(fields_.GetFieldDef(i).BaseFieldType)) FreeField(record, i);
}

void TZDBMemoryBlobStore::Store(uint8_t* record, bool inserting) {
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        const TZDBFieldDef& field = fields_.GetFieldDef(i);
        if (!IsBaseBlobType(field.BaseFieldType)) continue;
        uint8_t* slot = record + field.MemoryOffset;
        const uint32_t fresh = TZDBBlobReference::LoadHandle(slot);
        const uint32_t stored = StoredHandle(slot);
        if (fresh != 0) {
            // An update replaces the record's value; an insert's slot names no value of its own.
            if (!inserting) Free(stored);
            const auto found = values_.find(fresh);
            const bool empty = found == values_.end() || found->second.UncompressedSize == 0;
            if (empty) Free(fresh);
            SetStoredHandle(slot, empty ? 0 : fresh);
            TZDBBlobReference::StoreHandle(slot, 0);
        } else if (inserting) {
            const auto found = values_.find(stored);
            // A copied buffer can name another record's value: Add keeps a copy of the value
            // object under a fresh handle, so each record later frees only its own.
            SetStoredHandle(
                slot, found == values_.end() || IsFieldNull(record, i) ? 0 : Add(found->second));
        }
        if (StoredHandle(slot) == 0) SetFieldNull(record, i, true);
    }
}

void TZDBMemoryBlobStore::Unstore(uint8_t* record) {
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        const TZDBFieldDef& field = fields_.GetFieldDef(i);
        if (!IsBaseBlobType(field.BaseFieldType)) continue;
        uint8_t* slot = record + field.MemoryOffset;
        if (TZDBBlobReference::LoadHandle(slot) != 0) continue;
        // This runs only after Store, which zeroes every new handle, so each BLOB field's stored
        // handle returns to the buffer and the stored half becomes 0.
        TZDBBlobReference::StoreHandle(slot, StoredHandle(slot));
        SetStoredHandle(slot, 0);
    }
}

void TZDBMemoryBlobStore::DeleteRecord(const uint8_t* record) {
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        const TZDBFieldDef& field = fields_.GetFieldDef(i);
        // Only stored handles are freed; a new value still in the buffer is left for FreeRecord or
        // FreeField.
        if (IsBaseBlobType(field.BaseFieldType)) Free(StoredHandle(record + field.MemoryOffset));
    }
}

void TZDBMemoryBlobStore::Clear() {
    values_.clear();
}
