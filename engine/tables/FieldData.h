#pragma once
// Field values in memory record buffers: the null bits, the dataset-side forms of GetFieldData
// and SetFieldData, and values as TZDBVariant. A memory record is a null bitmap of
// ceil(n / 8) bytes (bit i mod 8 of byte i div 8 set = field i is NULL), then every field at its
// MemoryOffset, MemoryDataSize bytes, unaligned.
#include "engine/values/ZDBVariant.h"

#include <cstdint>

class TZDBFieldDef;
class TZDBFieldDefs;

bool IsFieldNull(const uint8_t* record, int32_t fieldNo);
void SetFieldNull(uint8_t* record, int32_t fieldNo, bool isNull);
// Byte-wise equality of two buffers.
bool SameRecords(const uint8_t* a, const uint8_t* b, int32_t size);

// Copies a field into the dataset's form: SHORTINT as a 16-bit integer, CARDINAL as a 64-bit
// one, SINGLE and EXTENDED as an 8-byte float, other types (BLOBs excepted) as stored. False
// when the field is NULL; with no dataset buffer only the null test is made. "Invalid field
// number - FieldNo = %d, FieldCount = %d" (10000); a missing record "Nil pointer occured".
bool GetFieldData(int32_t fieldNo, const TZDBFieldDefs& fields, void* datasetBuffer,
                  const uint8_t* record);
// The reverse: no value, or an empty text or GUID, makes the field NULL; "Invalid field number
// - FieldNo = %d, FieldCount = %d" (10004).
void SetFieldData(int32_t fieldNo, const TZDBFieldDefs& fields, const void* value, uint8_t* record);

// A stored record (BLOB fields 6 bytes) into a memory record (BLOB fields 10 bytes, the last 4
// zero) and back: the target is cleared, the null bitmap copied, and each field's DataSize
// bytes moved between its Offset and its MemoryOffset.
void StoredToMemoryRecord(const TZDBFieldDefs& fields, const uint8_t* stored, uint8_t* memory);
void MemoryToStoredRecord(const TZDBFieldDefs& fields, const uint8_t* memory, uint8_t* stored);

// A field's value (NULL when the field is); BLOB fields have no value here.
TZDBVariant ReadFieldValue(const TZDBFieldDef& field, int32_t fieldNo, const uint8_t* record);
// Stores a value converted to the field's type, text cut to the field's width; a NULL value
// makes the field NULL.
void WriteFieldValue(const TZDBFieldDef& field, int32_t fieldNo, const TZDBVariant& value,
                     uint8_t* record);
