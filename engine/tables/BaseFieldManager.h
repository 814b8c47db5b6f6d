#pragma once
// TZDBBaseFieldManager: the fields of a table and the state that belongs to them: one last
// autoincrement value per field (signed 64-bit), and the default values new records get.
//
// Autoincrement values never leave the range of the field's type: a field whose next value
// would pass its type's limits (or its own AutoincMaxValue) either starts again at
// AutoincMinValue when it cycles or refuses the value, so that a counter never wraps into a
// number it already handed out.
#include "engine/tables/FieldDefs.h"

#include <cstdint>
#include <vector>

class IZDBTableSession;
class TStream;

class TZDBBaseFieldManager {
public:
    TZDBBaseFieldManager() = default;
    TZDBBaseFieldManager(const TZDBBaseFieldManager&) = delete;
    TZDBBaseFieldManager& operator=(const TZDBBaseFieldManager&) = delete;
    virtual ~TZDBBaseFieldManager() = default;

    // Slots, in this order.
    // The field's next value, kept as its last: "Field #%d not found" (30402, 30403);
    // "Autoinc max value exceeded for field '%s'" (20160) at the end of a field that does not
    // cycle.
    virtual int64_t NextAutoincValue(int32_t fieldNo);
    // Every field with a default gets it (a default expression is evaluated anew).
    virtual void ApplyDefaults(uint8_t* record);
    // Autoincrement fields of a record being inserted: a NULL one gets the next value (noted in
    // the session); a given value raises the field's last value when it is larger.
    virtual void AssignAutoincValues(IZDBTableSession* session, uint8_t* record);
    // NextAutoincValue, noted in the session as the last value of the field's sequence.
    virtual int64_t NextSessionValue(IZDBTableSession* session, int32_t fieldNo);
    // The session's last value of the field; without one, in multi-user mode "No
    // SequenceLastValue in session for sequence '%s'. Call GetNextVal first" (30012), else the
    // table's last value (0 for other fields).
    virtual int64_t LastSessionValue(const IZDBTableSession* session, int32_t fieldNo);

    TZDBFieldDefs& Fields() { return fields_; }
    const TZDBFieldDefs& Fields() const { return fields_; }
    // Takes a copy of the fields, computes the record layout and resets the last values.
    void SetFields(const TZDBFieldDefs& fields);
    // Each autoincrement field's last value becomes its AutoincInitialValue, others 0.
    void ResetAutoincValues();
    const std::vector<int64_t>& LastValues() const { return lastValues_; }
    // The stored form: a 32-bit count, then that many signed 64-bit values. Reading a count
    // other than the field count is refused with "Invalid table header data" (20164).
    void ReadAutoincValues(TStream& stream);
    void WriteAutoincValues(TStream& stream) const;
    // "BLOB block size should be > 0 for field %s" (10421); true when the table has BLOB fields.
    bool CheckBlobBlockSizes() const;

private:
    TZDBFieldDefs fields_;
    std::vector<int64_t> lastValues_;
};
