#pragma once
// TZDBMetaObjectDef: the base of field, index and constraint definitions: a name and the
// object id that other definitions and the storage structures refer to.
//
// Stream form: byte n, n bytes of Name, int32 ObjectID.
#include "platform/stream/Stream.h"

#include <cstdint>
#include <string>

class TZDBMetaObjectDef {
public:
    virtual ~TZDBMetaObjectDef() = default;

    std::string Name;      // at most 255 single-byte characters when stored
    int32_t ObjectID = -1; // -1 until assigned
    // Not stored: a text and a number for the owner's use.
    std::string Tag;
    int32_t TagNumber = -1;

    // Slot order: Assign, LoadFromStream, SaveToStream.
    virtual void Assign(const TZDBMetaObjectDef& source);
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream) const;
};
