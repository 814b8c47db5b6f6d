/*
 * Copies and streams one definition. Assign copies the name, the ID, Tag and TagNumber, but the
 * stream holds only the name and the ID.
 */
#include "engine/tables/MetaObjectDef.h"

#include "engine/tables/DefinitionStream.h"
#include "engine/values/StreamItems.h"

using namespace zdb;
using namespace zdb::defstream;

void TZDBMetaObjectDef::Assign(const TZDBMetaObjectDef& source) {
    Name = source.Name;
    ObjectID = source.ObjectID;
    Tag = source.Tag;
    TagNumber = source.TagNumber;
}

void TZDBMetaObjectDef::LoadFromStream(TStream& stream) {
    // The name is read with a one-byte length prefix, within NameLength.
    Name = ReadShortString(stream, TLengthForm::Byte, NameLength, NameBytes);
    ObjectID = ReadItem<int32_t>(stream, defstream::ObjectID);
}

void TZDBMetaObjectDef::SaveToStream(TStream& stream) const {
    WriteShortString(stream, Name, TLengthForm::Byte, NameLength, NameBytes);
    WriteItem<int32_t>(stream, ObjectID, WriteCode(defstream::ObjectID));
}
