/*
 * Keeps an owned list of definitions with bounds checks, name and object ID lookups, copying and
 * streaming. Each item created during a load or an Assign comes from InternalAddCreated, either
 * directly or through AddCreatedFor; the base class cannot create items and raises 30339.
 */
#include "engine/tables/MetaObjectDefs.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DefinitionStream.h"
#include "engine/values/StreamItems.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Format.h"

using namespace zdb;
using namespace zdb::defstream;

namespace {

// The smallest stored definition: an empty name and the object id.
constexpr int32_t kMinItemBytes = 1 + 4;

} // namespace

void TZDBMetaObjectDefs::CheckIndex(int32_t index, bool allowEnd) const {
    // Valid indexes are 0 to Count-1, and allowEnd also accepts Count; e.g. with 3 items, index 3
    // passes only for Insert.
    if (index < 0 || index > Count() || (index == Count() && !allowEnd))
        throw Exception(Format("List index out of bounds (%d)", {index}));
}

int32_t TZDBMetaObjectDefs::Add(std::unique_ptr<TZDBMetaObjectDef> item) {
    items_.push_back(std::move(item));
    // The new item is last, so its position is Count-1.
    return Count() - 1;
}

TZDBMetaObjectDef& TZDBMetaObjectDefs::InternalAddCreated() {
    throw EZDBException(30339, "The method '%s' not overrided in class '%s'",
                        {"InternalAddCreated", ClassName()});
}

void TZDBMetaObjectDefs::LoadItem(TStream& stream) {
    InternalAddCreated().LoadFromStream(stream);
}

void TZDBMetaObjectDefs::SaveItem(TStream& stream, const TZDBMetaObjectDef& item) const {
    item.SaveToStream(stream);
}

void TZDBMetaObjectDefs::LoadFromStream(TStream& stream) {
    // Clearing first makes a load replace the list instead of adding to it.
    Clear();
    int32_t count = ReadCount(stream, ListCount, kMinItemBytes);
    for (int32_t i = 0; i < count; ++i)
        LoadItem(stream);
}

void TZDBMetaObjectDefs::SaveToStream(TStream& stream) const {
    // Stored items are counted before any is written, so the count in the stream matches the items
    // that follow it even when some are left out.
    int32_t stored = 0;
    for (const auto& item : items_)
        stored += IsStored(*item) ? 1 : 0;
    WriteItem<int32_t>(stream, stored, WriteCode(ListCount));
    for (const auto& item : items_)
        if (IsStored(*item)) SaveItem(stream, *item);
}

TZDBMetaObjectDef& TZDBMetaObjectDefs::AddCreatedFor(const TZDBMetaObjectDef&) {
    return InternalAddCreated();
}

void TZDBMetaObjectDefs::Assign(const TZDBMetaObjectDefs& source) {
    // Without this guard, Clear would destroy the source's own items before they are copied.
    if (&source == this) return;
    Clear();
    for (const auto& item : source.items_) {
        // The list was cleared, so this catches a name repeated within the source, ignoring case;
        // the list keeps the items copied before the throw.
        if (IndexOfName(item->Name) >= 0)
            throw EZDBException(10424, "Duplicate field name %s", {item->Name});
        // The new item is created for the source item's kind, and its own Assign then copies the
        // values.
        AddCreatedFor(*item).Assign(*item);
    }
}

void TZDBMetaObjectDefs::Delete(int32_t index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

void TZDBMetaObjectDefs::Insert(int32_t index, std::unique_ptr<TZDBMetaObjectDef> item) {
    CheckIndex(index, true);
    items_.insert(items_.begin() + index, std::move(item));
}

void TZDBMetaObjectDefs::Move(int32_t from, int32_t to) {
    CheckIndex(from);
    CheckIndex(to);
    auto item = std::move(items_[static_cast<size_t>(from)]);
    items_.erase(items_.begin() + from);
    // After the erase, inserting at `to` places the item at that final index, e.g. [A,B,C] with
    // Move(0,2) becomes [B,C,A].
    items_.insert(items_.begin() + to, std::move(item));
}

TZDBMetaObjectDef& TZDBMetaObjectDefs::Item(int32_t index) const {
    CheckIndex(index);
    return *items_[static_cast<size_t>(index)];
}

void TZDBMetaObjectDefs::SetItem(int32_t index, std::unique_ptr<TZDBMetaObjectDef> item) {
    CheckIndex(index);
    items_[static_cast<size_t>(index)] = std::move(item);
}

int32_t TZDBMetaObjectDefs::IndexOfName(const std::string& name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (AnsiSameText(items_[static_cast<size_t>(i)]->Name, name)) return i;
    return -1;
}

TZDBMetaObjectDef* TZDBMetaObjectDefs::FindByName(const std::string& name) const {
    int32_t i = IndexOfName(name);
    return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

int32_t TZDBMetaObjectDefs::IndexOfObjectID(int32_t objectID) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)]->ObjectID == objectID) return i;
    return -1;
}

TZDBMetaObjectDef* TZDBMetaObjectDefs::FindByObjectID(int32_t objectID) const {
    int32_t i = IndexOfObjectID(objectID);
    return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}
