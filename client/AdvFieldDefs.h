#pragma once
// TZDBAdvFieldDef and TZDBAdvFieldDefs: the full definition of a table's fields as the table
// component creates them: beside what the framework's field definitions hold (name, type, size),
// the engine type, default and bound values, BLOB compression and autoincrement settings.
//
// Conversion to the engine's definitions (ToEngineFields) completes each item: the engine type is
// derived from the client type when none is given and the client type from the engine type; the
// size is cleared for types without one and fixed at 38 for GUIDs; default, minimum and maximum
// values are converted to the field's type. Names match ignoring case.
#include "engine/tables/FieldDefs.h"
#include "engine/values/ZDBVariant.h"
#include "platform/db/DBTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TZDBAdvFieldDef {
public:
    std::string Name;
    int32_t FieldNo = -1;
    uint8_t EngineType = 0; // a TZDBAdvancedFieldType; 0 = none
    TFieldType ClientType = ftUnknown;
    int32_t Size = 0;
    bool Required = false;
    TZDBVariant DefaultValue;
    TZDBVariant MinValue;
    TZDBVariant MaxValue;
    uint8_t BlobCompressionAlgorithm = 0;
    uint8_t BlobCompressionLevel = 0;
    int32_t BlobBlockSize = TZDBFieldDef::DefaultBlobBlockSize;
    int64_t AutoincIncrement = 1;
    int64_t AutoincInitialValue = 0;
    int64_t AutoincMinValue = 0;
    int64_t AutoincMaxValue = INT64_MAX;
    bool AutoincCycled = false;

    // Fills the missing one of the two types from the other and normalises the size ("Unknown
    // DataType: '%s'" 30289 for a client type the engine has no type for).
    void CompleteTypes();
};

class TZDBAdvFieldDefs {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TZDBAdvFieldDef& Items(int32_t index) const { return *items_.at(static_cast<size_t>(index)); }
    TZDBAdvFieldDef& Add(const std::string& name);
    TZDBAdvFieldDef* Find(const std::string& name) const;
    // "Field '%s' not found" (30349) when there is none.
    void Remove(const std::string& name);
    void Clear() { items_.clear(); }
    void Assign(const TZDBAdvFieldDefs& source);

    // One item per engine field, types and settings as stored.
    void AssignFromEngine(const TZDBFieldDefs& fields);
    // The engine definitions a table is created from (items completed first, see above).
    void ToEngineFields(TZDBFieldDefs& fields);

private:
    std::vector<std::unique_ptr<TZDBAdvFieldDef>> items_;
};
