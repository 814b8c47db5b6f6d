/*
 * Creates, loads and saves the items of a constraint list by their ConstraintType byte. AddOfType
 * maps the four known types to their classes and is shared by LoadItem and AddCreatedFor. SaveItem
 * and LoadItem put the type byte in front of each item's own stream form.
 */
#include "engine/tables/ConstraintDefs.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DefinitionStream.h"
#include "engine/values/StreamItems.h"

using namespace zdb;

namespace {

// The unique_ptr owns the item on the heap, so the returned reference survives later appends that
// move the vector's storage.
template <typename T> T& Append(std::vector<std::unique_ptr<TZDBMetaObjectDef>>& items) {
    items.push_back(std::make_unique<T>());
    return static_cast<T&>(*items.back());
}

} // namespace

TZDBConstraintDefNotNull& TZDBConstraintDefs::AddNotNull() {
    return Append<TZDBConstraintDefNotNull>(items_);
}
TZDBConstraintDefCheck& TZDBConstraintDefs::AddCheck() {
    return Append<TZDBConstraintDefCheck>(items_);
}
TZDBConstraintDefPrimary& TZDBConstraintDefs::AddPrimary() {
    return Append<TZDBConstraintDefPrimary>(items_);
}
TZDBConstraintDefUnique& TZDBConstraintDefs::AddUnique() {
    return Append<TZDBConstraintDefUnique>(items_);
}

TZDBConstraintDef& TZDBConstraintDefs::GetConstraint(int32_t index) const {
    // Every item this class creates is a TZDBConstraintDef, which is what the static_cast relies
    // on.
    return static_cast<TZDBConstraintDef&>(Item(index));
}

TZDBConstraintDef* TZDBConstraintDefs::AddOfType(uint8_t type) {
    switch (type) {
    case zctPrimaryKey:
        return &AddPrimary();
    case zctUnique:
        return &AddUnique();
    case zctNotNull:
        return &AddNotNull();
    case zctCheck:
        return &AddCheck();
    default:
        return nullptr;
    }
}

TZDBMetaObjectDef& TZDBConstraintDefs::AddCreatedFor(const TZDBMetaObjectDef& sourceItem) {
    auto* source = dynamic_cast<const TZDBConstraintDef*>(&sourceItem);
    TZDBConstraintDef* created = source ? AddOfType(source->ConstraintType) : nullptr;
    // A source that is not a constraint, or whose type is outside 0, 2, 3 and 4, raises 30035.
    if (!created) throw EZDBException("Not implemented yet", 30035);
    return *created;
}

void TZDBConstraintDefs::Assign(const TZDBMetaObjectDefs& source) {
    TZDBMetaObjectDefs::Assign(source);
}

void TZDBConstraintDefs::LoadItem(TStream& stream) {
    uint8_t type = ReadItem<uint8_t>(stream, defstream::ConstraintType);
    TZDBConstraintDef* created = AddOfType(type);
    // The type byte is read before the body so the right class can load it; an unknown type
    // appends nothing.
    if (!created) throw EZDBException(30316, "Unknown Constraint Type: '%d'", {type});
    created->LoadFromStream(stream);
}

void TZDBConstraintDefs::SaveItem(TStream& stream, const TZDBMetaObjectDef& item) const {
    // The type byte goes first because LoadItem needs it to choose the class before reading the
    // body.
    WriteItem<uint8_t>(stream, static_cast<const TZDBConstraintDef&>(item).ConstraintType,
                       defstream::WriteCode(defstream::ConstraintType));
    item.SaveToStream(stream);
}
