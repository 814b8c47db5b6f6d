/*
 * Typed access to a list of field definitions and the record layout computed from them: offsets
 * run on from the null bitmap in list order, one stored and one memory offset per field.
 */
#include "engine/tables/FieldDefs.h"

TZDBMetaObjectDef& TZDBFieldDefs::InternalAddCreated() {
    Add(std::make_unique<TZDBFieldDef>());
    return *items_.back();
}

TZDBFieldDef& TZDBFieldDefs::GetFieldDef(int32_t index) const {
    return static_cast<TZDBFieldDef&>(Item(index));
}

TZDBFieldDef& TZDBFieldDefs::AddFieldDef() {
    return static_cast<TZDBFieldDef&>(InternalAddCreated());
}

TZDBFieldDef* TZDBFieldDefs::FindField(const std::string& name) const {
    return static_cast<TZDBFieldDef*>(FindByName(name));
}

void TZDBFieldDefs::CalculateOffsets() {
    // Example: three fields with DataSize 4, 6, 8 and MemoryDataSize 4, 10, 8 give a 1-byte
    // bitmap, Offsets 1, 5, 11 and MemoryOffsets 1, 5, 15.
    int32_t offset = NullBitmapSize(), memoryOffset = NullBitmapSize();
    for (int32_t i = 0; i < Count(); ++i) {
        TZDBFieldDef& field = GetFieldDef(i);
        field.Offset = offset;
        field.MemoryOffset = memoryOffset;
        offset += field.DataSize;
        memoryOffset += field.MemoryDataSize;
    }
}

// Summed in 64 bits; for the three fields above, 19 stored bytes and 23 memory bytes.
int32_t TZDBFieldDefs::RecordSize() const {
    int64_t size = NullBitmapSize();
    for (int32_t i = 0; i < Count(); ++i)
        size += GetFieldDef(i).DataSize;
    return static_cast<int32_t>(size);
}

int32_t TZDBFieldDefs::MemoryRecordSize() const {
    int64_t size = NullBitmapSize();
    for (int32_t i = 0; i < Count(); ++i)
        size += GetFieldDef(i).MemoryDataSize;
    return static_cast<int32_t>(size);
}
