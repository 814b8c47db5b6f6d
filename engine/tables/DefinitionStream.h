#pragma once
// The items of the definition stream forms (field, index and constraint definitions and their
// lists) and the native codes that name each item in a stream error. Read codes are 106xx,
// the write code of the same item is 50 higher.
//
// Names are Windows-1250 on the stream and UTF-8 in memory. A name that does not fit its length
// form is refused when written, never cut; names read are checked against the stream's end.
#include "platform/stream/Stream.h"

#include <cstdint>
#include <string>

namespace zdb::defstream {

enum TItem : int32_t {
    NameLength = 10600,
    NameBytes,
    ObjectID,
    BaseType,
    AdvancedType,
    FieldSize,
    BlobAlgorithm,
    BlobMode,
    BlobBlockSize,
    AutoincIncrement,
    AutoincInitialValue,
    AutoincMinValue,
    AutoincMaxValue,
    AutoincCycled,
    ColumnNameLength,
    ColumnName,
    ColumnDescending,
    ColumnCaseInsensitive,
    ColumnMaxIndexedSize,
    IndexKind,
    IndexUnique,
    IndexPrimary,
    IndexColumnCount,
    IndexRootPage,
    ConstraintFirstID,
    ConstraintTableID,
    ConstraintTargetID,
    ConstraintNameLength,
    ConstraintName,
    ConstraintColumnCount,
    ConstraintColumnID,
    ConstraintColumnNameLength,
    ConstraintColumnName,
    ListCount,
    ConstraintType,
};

constexpr int32_t WriteCode(TItem item) {
    return item + 50;
}

// How the length of a short string is written.
enum class TLengthForm {
    Byte,         // n, then n bytes (at most 255)
    BytePlusOne,  // n + 1 in a byte, then the length byte n and the n bytes (at most 254)
    Int32PlusOne, // n + 1 in 32 bits, then the length byte n and the n bytes (at most 255)
};

void WriteShortString(TStream& stream, const std::string& utf8, TLengthForm form, TItem lengthItem,
                      TItem bytesItem);
std::string ReadShortString(TStream& stream, TLengthForm form, TItem lengthItem, TItem bytesItem);

void WriteBool(TStream& stream, bool value, TItem item); // 255 for true
bool ReadBool(TStream& stream, TItem item);              // any nonzero byte is true

// A count of items that each take at least minItemBytes: checked against the stream's end.
int32_t ReadCount(TStream& stream, TItem item, int32_t minItemBytes);

} // namespace zdb::defstream
