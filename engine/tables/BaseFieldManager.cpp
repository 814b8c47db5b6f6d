/*
 * Holds a table's field definitions and one last-autoincrement value per field, kept in a separate
 * vector that lines up with the fields by position. SetFields and ResetAutoincValues size that
 * vector from the fields; ReadAutoincValues replaces it from the table header and
 * WriteAutoincValues stores it. NextAutoincValue advances a counter within the field's type and
 * its own limits. NextSessionValue and AssignAutoincValues also note values in the session, which
 * LastSessionValue consults first.
 */
#include "engine/tables/BaseFieldManager.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/TableSession.h"
#include "engine/values/ValueBytes.h"
#include "platform/stream/Stream.h"

#include <algorithm>

void TZDBBaseFieldManager::SetFields(const TZDBFieldDefs& fields) {
    fields_.Assign(fields);
    // Offsets are computed before anything reads record memory through MemoryOffset, and the last
    // values are then resized to the new field count.
    fields_.CalculateOffsets();
    ResetAutoincValues();
}

void TZDBBaseFieldManager::ResetAutoincValues() {
    lastValues_.assign(static_cast<size_t>(fields_.Count()), 0);
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        const TZDBFieldDef& field = fields_.GetFieldDef(i);
        if (IsAdvancedAutoincType(field.AdvancedFieldType))
            lastValues_[static_cast<size_t>(i)] = field.AutoincInitialValue;
    }
}

int64_t TZDBBaseFieldManager::NextAutoincValue(int32_t fieldNo) {
    if (fieldNo < 0 || fieldNo >= fields_.Count())
        throw EZDBException(30402, "Field #%d not found", {fieldNo});
    // The values vector is sized apart from the field list, so both bounds are checked.
    if (static_cast<size_t>(fieldNo) >= lastValues_.size())
        throw EZDBException(30403, "Field #%d not found", {fieldNo});
    const TZDBFieldDef& field = fields_.GetFieldDef(fieldNo);
    // An increment of 0 is taken as 1.
    const int64_t step = field.AutoincIncrement != 0 ? field.AutoincIncrement : 1;
    // The counter stays within what the field can hold as well as within its own maximum.
    int64_t low = INT64_MIN, high = INT64_MAX;
    if (IsBaseIntegerType(field.BaseFieldType)) {
        low = zdb::IntegerTypeMin(field.BaseFieldType);
        high = zdb::IntegerTypeMax(field.BaseFieldType);
    }
    // A nonzero AutoincMaxValue can only lower the type's top, never raise it. Example: last 98,
    // step 5 and max 100 give 103, which is over the limit; a cycling field with AutoincMinValue 1
    // returns 1, and any other field throws 20160.
    const int64_t limit = field.AutoincMaxValue != 0 ? std::min(high, field.AutoincMaxValue) : high;
    int64_t next = 0;
    // The builtin catches a sum past the int64 range, which the compare with the limit alone would
    // miss after a wrap-around.
    const bool overflow =
        __builtin_add_overflow(lastValues_[static_cast<size_t>(fieldNo)], step, &next);
    if (overflow || next > limit || next < low) {
        const int64_t restart = field.AutoincMinValue;
        // The restart value is checked against the type's range, not against AutoincMaxValue.
        if (!field.AutoincCycled || restart > high || restart < low)
            throw EZDBException(20160, "Autoinc max value exceeded for field '%s'", {field.Name});
        next = restart;
    }
    lastValues_[static_cast<size_t>(fieldNo)] = next;
    return next;
}

int64_t TZDBBaseFieldManager::NextSessionValue(IZDBTableSession* session, int32_t fieldNo) {
    const int64_t value = NextAutoincValue(fieldNo);
    if (session != nullptr) {
        const TZDBFieldDef& field = fields_.GetFieldDef(fieldNo);
        session->SetSequenceValue(field.ObjectID, field.Name, value);
    }
    return value;
}

int64_t TZDBBaseFieldManager::LastSessionValue(const IZDBTableSession* session, int32_t fieldNo) {
    if (fieldNo < 0 || fieldNo >= fields_.Count())
        throw EZDBException(30402, "Field #%d not found", {fieldNo});
    const TZDBFieldDef& field = fields_.GetFieldDef(fieldNo);
    int64_t value = 0;
    // A value the session has noted wins. Without one, multi-user mode refuses, and otherwise the
    // table-wide last value is returned.
    if (session != nullptr && session->FindSequenceValue(field.ObjectID, value)) return value;
    if (session != nullptr && session->MultiUser())
        throw EZDBException(30012,
                            "No SequenceLastValue in session for sequence '%s'. Call GetNextVal "
                            "first",
                            {field.Name});
    if (!IsAdvancedAutoincType(field.AdvancedFieldType)) return 0;
    return static_cast<size_t>(fieldNo) < lastValues_.size()
               ? lastValues_[static_cast<size_t>(fieldNo)]
               : 0;
}

void TZDBBaseFieldManager::AssignAutoincValues(IZDBTableSession* session, uint8_t* record) {
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        const TZDBFieldDef& field = fields_.GetFieldDef(i);
        if (!IsAdvancedAutoincType(field.AdvancedFieldType) ||
            !IsBaseIntegerType(field.BaseFieldType))
            continue;
        uint8_t* data = record + field.MemoryOffset;
        // A NULL autoincrement field is filled and marked not null; a value the caller gave is
        // kept and can only pull the counter up.
        if (IsFieldNull(record, i)) {
            zdb::StoreIntegerValue(field.BaseFieldType, data, NextSessionValue(session, i));
            SetFieldNull(record, i, false);
            continue;
        }
        // A given value counts as the number it is: signed types are sign-extended.
        const int64_t given = zdb::LoadIntegerValue(field.BaseFieldType, data);
        int64_t& last = lastValues_[static_cast<size_t>(i)];
        // Smaller or equal given values leave the counter alone. With last 10 and a given 50, the
        // next NULL gets 51 when the step is 1.
        if (given > last) {
            last = given;
            if (session != nullptr) session->SetSequenceValue(field.ObjectID, field.Name, given);
        }
    }
}

void TZDBBaseFieldManager::ApplyDefaults(uint8_t* record) {
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        const TZDBFieldDef& field = fields_.GetFieldDef(i);
        // BLOB fields get no default, and a default expression is used only when DefaultValue is
        // also non-null.
        if (field.DefaultValue.IsNull() || IsBaseBlobType(field.BaseFieldType)) continue;
        if (field.DefaultExpression)
            WriteFieldValue(field, i, field.DefaultExpression->Evaluate(), record);
        else
            WriteFieldValue(field, i, field.DefaultValue, record);
    }
}

void TZDBBaseFieldManager::ReadAutoincValues(TStream& stream) {
    uint8_t bytes[8];
    if (stream.Read(bytes, 4) != 4) throw EZDBException("Invalid table header data", 20164);
    const int32_t count = zdb::LoadLE<int32_t>(bytes);
    // Values go into a local vector and are swapped in only once all have been read, so a short or
    // mismatched header leaves the current values unchanged.
    if (count != fields_.Count()) throw EZDBException("Invalid table header data", 20164);
    std::vector<int64_t> values(static_cast<size_t>(count));
    for (int64_t& value : values) {
        if (stream.Read(bytes, 8) != 8) throw EZDBException("Invalid table header data", 20164);
        value = zdb::LoadLE<int64_t>(bytes);
    }
    lastValues_ = std::move(values);
}

void TZDBBaseFieldManager::WriteAutoincValues(TStream& stream) const {
    uint8_t bytes[8];
    // Written little-endian to match ReadAutoincValues; the count is the vector's size.
    zdb::StoreLE(bytes, static_cast<int32_t>(lastValues_.size()));
    stream.Write(bytes, 4);
    for (int64_t value : lastValues_) {
        zdb::StoreLE(bytes, value);
        stream.Write(bytes, 8);
    }
}

bool TZDBBaseFieldManager::CheckBlobBlockSizes() const {
    bool hasBlobs = false;
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        const TZDBFieldDef& field = fields_.GetFieldDef(i);
        if (!IsBaseBlobType(field.BaseFieldType)) continue;
        hasBlobs = true;
        // The first BLOB field with a block size of zero or less throws, and later fields are not
        // checked.
        if (field.BlobBlockSize <= 0)
            throw EZDBException(10421, "BLOB block size should be > 0 for field %s", {field.Name});
    }
    return hasBlobs;
}
