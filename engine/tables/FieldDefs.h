#pragma once
// TZDBFieldDefs: the fields of a table in record order, and the record layout they make: a null
// bitmap of ceil(n/8) bytes (bit i mod 8 of byte i div 8 set = field i is NULL), then each field
// at its offset without gaps; stored and memory layouts differ only in the BLOB slots.
#include "engine/tables/FieldDef.h"
#include "engine/tables/MetaObjectDefs.h"

class TZDBFieldDefs : public TZDBMetaObjectDefs {
public:
    TZDBMetaObjectDef& InternalAddCreated() override;
    // Slot 10.
    virtual void CalculateOffsets();

    TZDBFieldDef& GetFieldDef(int32_t index) const;
    TZDBFieldDef& AddFieldDef();
    TZDBFieldDef* FindField(const std::string& name) const;
    int32_t NullBitmapSize() const { return (Count() + 7) / 8; }
    int32_t RecordSize() const;       // bitmap + all DataSize
    int32_t MemoryRecordSize() const; // bitmap + all MemoryDataSize

protected:
    const char* ClassName() const override { return "TZDBFieldDefs"; }
};
