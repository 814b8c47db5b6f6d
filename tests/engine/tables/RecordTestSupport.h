/*
 * Wraps a TZDBFieldDefs list so tests can declare fields one by one and then fill and read raw
 * record buffers laid out by it. Add recalculates offsets after each field, so every field must be
 * added before NewRecord sizes a buffer. The setters and getters find a field by name and work at
 * its MemoryOffset, while null flags live in a bitmap at the buffer's start.
 */
#pragma once
// Building memory records for tests: a field list with its layout, and setters that write values
// the way a cursor leaves them in a record buffer (null bits, zero-padded text).
#include "engine/base/Bytes.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldDefs.h"

#include <cstring>
#include <string>
#include <vector>

class TTestFields {
public:
    TZDBFieldDef& Add(const std::string& name, uint8_t advancedType, int32_t size = 0) {
        TZDBFieldDef& field = defs.AddFieldDef();
        field.Name = name;
        field.ObjectID = 100 + defs.Count();
        field.SetDataType(advancedType, size);
        // Offsets are recomputed on every Add so earlier fields' MemoryOffset and the record size
        // match the full list.
        defs.CalculateOffsets();
        return field;
    }
    // A record with every field NULL.
    std::vector<uint8_t> NewRecord() const {
        std::vector<uint8_t> record(static_cast<size_t>(defs.MemoryRecordSize()), 0);
        // Field i's null flag is bit i % 8 of byte i / 8; field 9, for example, is bit 1 of byte
        // 1.
        for (int32_t i = 0; i < defs.Count(); ++i)
            record[static_cast<size_t>(i / 8)] |= uint8_t(1u << (i % 8));
        return record;
    }
    TZDBFieldDef& Field(const std::string& name) const { return *defs.FindField(name); }
    int32_t No(const std::string& name) const { return defs.IndexOfName(name); }

    void SetNull(std::vector<uint8_t>& record, const std::string& name, bool isNull) const {
        const int32_t i = No(name);
        if (isNull)
            record[static_cast<size_t>(i / 8)] |= uint8_t(1u << (i % 8));
        else
            record[static_cast<size_t>(i / 8)] &= uint8_t(~(1u << (i % 8)));
    }
    void SetInteger(std::vector<uint8_t>& record, const std::string& name, int32_t value) const {
        SetNull(record, name, false);
        // Clearing the null flag first makes the stored value count as present.
        zdb::StoreLE(record.data() + Field(name).MemoryOffset, value);
    }
    int32_t Integer(const std::vector<uint8_t>& record, const std::string& name) const {
        return zdb::LoadLE<int32_t>(record.data() + Field(name).MemoryOffset);
    }
    // Single-byte text, zero-padded to the field's width.
    void SetText(std::vector<uint8_t>& record, const std::string& name,
                 const std::string& text) const {
        const TZDBFieldDef& field = Field(name);
        SetNull(record, name, false);
        uint8_t* data = record.data() + field.MemoryOffset;
        std::memset(data, 0, static_cast<size_t>(field.MemoryDataSize));
        // At most MemoryDataSize - 1 bytes are copied, so the last byte stays zero: with a width
        // of 5, "abcdef" is stored as "abcd" and a terminator.
        std::memcpy(data, text.data(), std::min<size_t>(text.size(), field.MemoryDataSize - 1));
    }
    std::string Text(const std::vector<uint8_t>& record, const std::string& name) const {
        // Reads up to the first zero byte, which SetText leaves inside the field.
        return reinterpret_cast<const char*>(record.data() + Field(name).MemoryOffset);
    }

    TZDBFieldDefs defs;
};
