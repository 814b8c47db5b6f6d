/*
 * Keeps an owned list of extended field definitions and converts it to and from the engine's field
 * definitions. AssignFromEngine rebuilds the list from stored engine fields, copying type, size,
 * default, BLOB and autoincrement settings as they are. ToEngineFields goes the other way: it
 * first completes each item's types and size, then converts the item's default and bounds to the
 * field's base type. Items are found by name without regard to case. Each item is held on the
 * heap, so a reference returned by Add stays valid while the vector grows.
 */
#include "client/AdvFieldDefs.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "platform/text/CaseMap.h"

namespace {

// The size every GUID item gets, whatever size the item held before.
constexpr int32_t kGuidSize = 38;

// Only advanced string and bytes types keep a size; every other type has its size set to zero.
bool HasSize(uint8_t engineType) {
    return IsAdvancedStringType(engineType) || IsAdvancedBytesType(engineType);
}

// A bound or default given in another type takes the field's type.
TZDBVariant ConvertedValue(const TZDBVariant& value, uint8_t baseType) {
    // A null value, or a value already of the base type, is returned as it is; any other value
    // goes through ConvertedTo.
    if (value.IsNull() || value.DataType() == baseType) return value;
    return value.ConvertedTo(baseType);
}

} // namespace

void TZDBAdvFieldDef::CompleteTypes() {
    // An engine type of 0 means none was given, so it is derived from the client type. The client
    // type is then recomputed from the engine type in every case, so a client type that disagrees
    // with a given engine type is overwritten.
    if (EngineType == 0) EngineType = DatasetTypeToAdvanced(ClientType);
    ClientType = AdvancedToDatasetType(EngineType);
    // Example: a GUID item holding Size 10 ends with 38, an integer item holding 20 ends with 0,
    // and a string item keeps its size.
    if (EngineType == aftGuid)
        Size = kGuidSize;
    else if (!HasSize(EngineType))
        Size = 0;
}

TZDBAdvFieldDef& TZDBAdvFieldDefs::Add(const std::string& name) {
    items_.push_back(std::make_unique<TZDBAdvFieldDef>());
    items_.back()->Name = name;
    // FieldNo is the count after the push, so numbering starts at 1: the first item added gets 1
    // and the third gets 3.
    items_.back()->FieldNo = Count();
    return *items_.back();
}

// When two names differ only in case, the first one in list order wins.
TZDBAdvFieldDef* TZDBAdvFieldDefs::Find(const std::string& name) const {
    for (const auto& item : items_)
        if (AnsiSameText(item->Name, name)) return item.get();
    return nullptr;
}

// Only the first case-insensitive match is removed, and the remaining items keep their FieldNo.
void TZDBAdvFieldDefs::Remove(const std::string& name) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (AnsiSameText((*it)->Name, name)) {
            items_.erase(it);
            return;
        }
    throw EZDBException(30349, "Field '%s' not found", {name});
}

void TZDBAdvFieldDefs::Assign(const TZDBAdvFieldDefs& source) {
    // Self-assignment returns early, because clearing items_ first would destroy the source's own
    // items.
    if (&source == this) return;
    items_.clear();
    for (const auto& item : source.items_)
        items_.push_back(std::make_unique<TZDBAdvFieldDef>(*item));
}

// Whatever the list held is dropped, and Add numbers the items again from 1. This copy does not
// set MinValue, MaxValue or Required, so they keep their defaults.
void TZDBAdvFieldDefs::AssignFromEngine(const TZDBFieldDefs& fields) {
    items_.clear();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const TZDBFieldDef& field = fields.GetFieldDef(i);
        TZDBAdvFieldDef& def = Add(field.Name);
        def.EngineType = field.AdvancedFieldType;
        def.ClientType = static_cast<TFieldType>(AdvancedToDatasetType(field.AdvancedFieldType));
        def.Size = field.FieldSize;
        def.DefaultValue = field.DefaultValue;
        def.BlobCompressionAlgorithm = field.BlobCompressionAlgorithm;
        def.BlobCompressionLevel = field.BlobCompressionMode;
        def.BlobBlockSize = field.BlobBlockSize;
        def.AutoincIncrement = field.AutoincIncrement;
        def.AutoincInitialValue = field.AutoincInitialValue;
        def.AutoincMinValue = field.AutoincMinValue;
        def.AutoincMaxValue = field.AutoincMaxValue;
        def.AutoincCycled = field.AutoincCycled;
    }
}

// This also changes the list itself: CompleteTypes and the converted default and bounds are
// written back into each item before the engine field takes them.
void TZDBAdvFieldDefs::ToEngineFields(TZDBFieldDefs& fields) {
    fields.Clear();
    for (auto& item : items_) {
        TZDBAdvFieldDef& def = *item;
        def.CompleteTypes();
        TZDBFieldDef& field = fields.AddFieldDef();
        field.Name = def.Name;
        // SetDataType must run before the conversions, because BaseFieldType, the type the values
        // are converted to, is read from the field after it.
        field.SetDataType(def.EngineType, def.Size);
        def.DefaultValue = ConvertedValue(def.DefaultValue, field.BaseFieldType);
        def.MinValue = ConvertedValue(def.MinValue, field.BaseFieldType);
        def.MaxValue = ConvertedValue(def.MaxValue, field.BaseFieldType);
        field.DefaultValue = def.DefaultValue;
        // The default is assigned before RebuildDefaultExpression, so the expression is rebuilt
        // from the converted value.
        field.RebuildDefaultExpression();
        field.BlobCompressionAlgorithm = def.BlobCompressionAlgorithm;
        field.BlobCompressionMode = def.BlobCompressionLevel;
        field.BlobBlockSize = def.BlobBlockSize;
        field.AutoincIncrement = def.AutoincIncrement;
        field.AutoincInitialValue = def.AutoincInitialValue;
        field.AutoincMinValue = def.AutoincMinValue;
        field.AutoincMaxValue = def.AutoincMaxValue;
        field.AutoincCycled = def.AutoincCycled;
    }
    // Offsets are calculated once, after every field has been added.
    fields.CalculateOffsets();
}
