#pragma once
// Field values between a cursor's record buffer (the engine's memory record) and the record form
// the dataset framework's field classes exchange (see platform/db: StringFields.h,
// NumericFields.h, DateTimeFields.h, BytesFields.h). The framework form is chosen by the field's
// client type; the engine side by the field's definition in the cursor.
//
// Dates and times: the engine keeps a DATE as a day number and a TIME as milliseconds, as the
// framework does; a DATETIME is a day number and milliseconds, which the framework holds as one
// double (day number x 86400000 + milliseconds); a TIMESTAMP goes through the framework's SQL
// time-stamp record. The engine keeps no length for VARBYTES, so such a value reads back at the
// field's full size.
//
// Field numbers are the cursor's visible numbers (0-based); others raise "Invalid field number -
// FieldNo = %d, FieldCount = %d" (10000 reading, 10004 writing). Writing converts through the
// engine's value type, so a number outside the stored type's range is refused, never wrapped.
#include "platform/db/DBTypes.h"

#include <cstdint>

class TZDBCursor;

// False when the field is NULL; with out null only that test is made.
bool ReadRecordField(const TZDBCursor& cursor, int32_t fieldNo, const uint8_t* record,
                     TFieldType type, int32_t size, void* out);
// A null `in` makes the field NULL; an empty text does too, as the engine stores no empty text.
void WriteRecordField(const TZDBCursor& cursor, int32_t fieldNo, uint8_t* record, TFieldType type,
                      int32_t size, const void* in);
