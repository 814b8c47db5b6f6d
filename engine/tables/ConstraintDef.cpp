/*
 * Reads, writes and copies constraint definitions. Every kind shares the ids-and-names block that
 * SaveIdsAndNames writes and LoadIdsAndNames reads back; the kinds differ only in whether a name's
 * length takes a byte or 32 bits. A check adds its two bounds after that block, and a unique or
 * primary key adds its column list. The type byte is not part of these forms: the list writes it
 * before each item and uses it to choose the class to load into.
 */
#include "engine/tables/ConstraintDef.h"

#include "engine/tables/DefinitionStream.h"
#include "engine/values/StreamItems.h"

using namespace zdb;
using namespace zdb::defstream;

namespace {

// The smallest stored column: its id, a length of 1 and the empty string's length byte.
constexpr int32_t kMinColumnBytes = 4 + 4 + 1;

// NOT NULL and check constraints pass false and get the byte form (names up to 254 bytes); unique
// and primary keys pass true and get the 32-bit form (up to 255).
TLengthForm NameForm(bool wideLengths) {
    return wideLengths ? TLengthForm::Int32PlusOne : TLengthForm::BytePlusOne;
}

} // namespace

void TZDBConstraintDef::Assign(const TZDBMetaObjectDef& source) {
    TZDBMetaObjectDef::Assign(source);
    // A source that is not a constraint has only its base part copied. ConstraintType is copied
    // along with the rest, so the copy carries the source's type byte.
    auto* c = dynamic_cast<const TZDBConstraintDef*>(&source);
    if (!c) return;
    ConstraintType = c->ConstraintType;
    FirstName = c->FirstName;
    FirstID = c->FirstID;
    TableName = c->TableName;
    TableID = c->TableID;
    TargetName = c->TargetName;
    TargetID = c->TargetID;
}

void TZDBConstraintDef::SaveIdsAndNames(TStream& stream, bool wideLengths) const {
    TZDBMetaObjectDef::SaveToStream(stream);
    WriteItem<int32_t>(stream, FirstID, WriteCode(ConstraintFirstID));
    WriteItem<int32_t>(stream, TableID, WriteCode(ConstraintTableID));
    WriteItem<int32_t>(stream, TargetID, WriteCode(ConstraintTargetID));
    // All three names share the same two item codes, so a stream error names the item but not
    // which of the three names it was in.
    for (const std::string* name : {&FirstName, &TableName, &TargetName})
        WriteShortString(stream, *name, NameForm(wideLengths), ConstraintNameLength,
                         ConstraintName);
}

void TZDBConstraintDef::LoadIdsAndNames(TStream& stream, bool wideLengths) {
    TZDBMetaObjectDef::LoadFromStream(stream);
    FirstID = ReadItem<int32_t>(stream, ConstraintFirstID);
    TableID = ReadItem<int32_t>(stream, ConstraintTableID);
    TargetID = ReadItem<int32_t>(stream, ConstraintTargetID);
    // Ids and then names are read in exactly the order SaveIdsAndNames writes them.
    for (std::string* name : {&FirstName, &TableName, &TargetName})
        *name =
            ReadShortString(stream, NameForm(wideLengths), ConstraintNameLength, ConstraintName);
}

void TZDBConstraintDefNotNull::Assign(const TZDBMetaObjectDef& source) {
    TZDBConstraintDef::Assign(source);
}

void TZDBConstraintDefNotNull::SaveToStream(TStream& stream) const {
    SaveIdsAndNames(stream, false);
}

void TZDBConstraintDefNotNull::LoadFromStream(TStream& stream) {
    LoadIdsAndNames(stream, false);
}

void TZDBConstraintDefCheck::Assign(const TZDBMetaObjectDef& source) {
    TZDBConstraintDefNotNull::Assign(source);
    // A source without bounds, such as a plain NOT NULL, leaves MinValue and MaxValue as they
    // were.
    if (auto* c = dynamic_cast<const TZDBConstraintDefCheck*>(&source)) {
        MinValue.Assign(c->MinValue, true);
        MaxValue.Assign(c->MaxValue, true);
    }
}

void TZDBConstraintDefCheck::SaveToStream(TStream& stream) const {
    // The bounds follow the NOT NULL part, minimum first, matching LoadFromStream.
    TZDBConstraintDefNotNull::SaveToStream(stream);
    MinValue.SaveToStream(stream);
    MaxValue.SaveToStream(stream);
}

void TZDBConstraintDefCheck::LoadFromStream(TStream& stream) {
    TZDBConstraintDefNotNull::LoadFromStream(stream);
    MinValue.LoadFromStream(stream);
    MaxValue.LoadFromStream(stream);
}

void TZDBConstraintDefUnique::Assign(const TZDBMetaObjectDef& source) {
    TZDBConstraintDef::Assign(source);
    if (auto* c = dynamic_cast<const TZDBConstraintDefUnique*>(&source)) ColumnList = c->ColumnList;
}

void TZDBConstraintDefUnique::SaveToStream(TStream& stream) const {
    // A primary key uses this same form; only the type byte that the list writes before it tells
    // the two apart.
    SaveIdsAndNames(stream, true);
    WriteItem<int32_t>(stream, static_cast<int32_t>(ColumnList.size()),
                       WriteCode(ConstraintColumnCount));
    for (const TZDBConstraintColumn& column : ColumnList) {
        WriteItem<int32_t>(stream, column.FieldID, WriteCode(ConstraintColumnID));
        WriteShortString(stream, column.FieldName, TLengthForm::Int32PlusOne,
                         ConstraintColumnNameLength, ConstraintColumnName);
    }
}

void TZDBConstraintDefUnique::LoadFromStream(TStream& stream) {
    LoadIdsAndNames(stream, true);
    // Each column takes at least kMinColumnBytes (9), so a count of 100 with 500 bytes left fails
    // (900 > 500) before ColumnList is touched. A column that fails later leaves the columns
    // already read in the list.
    int32_t count = ReadCount(stream, ConstraintColumnCount, kMinColumnBytes);
    ColumnList.clear();
    for (int32_t i = 0; i < count; ++i) {
        TZDBConstraintColumn column;
        column.FieldID = ReadItem<int32_t>(stream, ConstraintColumnID);
        column.FieldName = ReadShortString(stream, TLengthForm::Int32PlusOne,
                                           ConstraintColumnNameLength, ConstraintColumnName);
        ColumnList.push_back(std::move(column));
    }
}
