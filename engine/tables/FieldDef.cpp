/*
 * Implements a table field definition: its type and sizes, copying, its stream form, and the
 * process-wide factory that turns a text default into an evaluated expression. SetDataType and
 * LoadFromStream both end in RecalculateSizes, which derives MemoryDataSize and DataSize from the
 * base type and FieldSize; offsets are not set here. Assign and LoadFromStream finish with
 * RebuildDefaultExpression, so after either the expression follows the default just copied or
 * read. SaveToStream and LoadFromStream must keep the same item order, including the BLOB items
 * that appear only for BLOB base types.
 */
#include "engine/tables/FieldDef.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/DefinitionStream.h"
#include "engine/values/StreamItems.h"

#include <mutex>

using namespace zdb;
using namespace zdb::defstream;

namespace {

// Guards the factory slot, which SetDefaultExpressionFactory writes and RebuildDefaultExpression
// reads.
std::mutex factoryMutex;
// A function-local static, built empty on first use; until a factory is set, defaults stay
// constants.
TZDBFieldDef::TDefaultExpressionFactory& Factory() {
    static TZDBFieldDef::TDefaultExpressionFactory factory;
    return factory;
}

} // namespace

void TZDBFieldDef::SetDefaultExpressionFactory(TDefaultExpressionFactory factory) {
    std::lock_guard<std::mutex> guard(factoryMutex);
    Factory() = std::move(factory);
}

void TZDBFieldDef::RebuildDefaultExpression() {
    // Dropped first so that a non-text, NULL or empty default leaves no expression behind.
    DefaultExpression.reset();
    if (!IsBaseTextType(DefaultValue.DataType()) || DefaultValue.IsNull() ||
        DefaultValue.StringLength() <= 0)
        return;
    // The factory is copied under the lock and called outside it, so a slow factory does not hold
    // the mutex and a factory that installs a new one does not deadlock.
    TDefaultExpressionFactory factory;
    {
        std::lock_guard<std::mutex> guard(factoryMutex);
        factory = Factory();
    }
    if (factory) DefaultExpression = factory(DefaultValue);
}

void TZDBFieldDef::SetDataType(uint8_t advancedType, int32_t fieldSize) {
    uint8_t base = AdvancedToBaseType(advancedType);
    // The base type is checked before any member changes, so a rejected advanced type leaves the
    // field as it was.
    if (base == 0)
        throw EZDBException(30007, "Unsupported data type '%s'", {AdvancedTypeName(advancedType)});
    AdvancedFieldType = advancedType;
    BaseFieldType = base;
    FieldSize = fieldSize;
    RecalculateSizes();
}

void TZDBFieldDef::RecalculateSizes() {
    MemoryDataSize = ::MemoryDataSize(BaseFieldType, FieldSize);
    // BLOB fields take kBlobStoredSize bytes in a stored record but MemoryDataSize in memory;
    // every other type has one size for both.
    DataSize = IsBaseBlobType(BaseFieldType) ? kBlobStoredSize : MemoryDataSize;
}

void TZDBFieldDef::Assign(const TZDBMetaObjectDef& source) {
    TZDBMetaObjectDef::Assign(source);
    // A source that is not a field definition gets only the base part copied.
    auto* field = dynamic_cast<const TZDBFieldDef*>(&source);
    if (!field) return;
    BaseFieldType = field->BaseFieldType;
    AdvancedFieldType = field->AdvancedFieldType;
    FieldSize = field->FieldSize;
    // Sizes and offsets are copied as they stand, not recomputed.
    DataSize = field->DataSize;
    MemoryDataSize = field->MemoryDataSize;
    Offset = field->Offset;
    MemoryOffset = field->MemoryOffset;
    DefaultValue.Assign(field->DefaultValue, true);
    BlobCompressionAlgorithm = field->BlobCompressionAlgorithm;
    BlobCompressionMode = field->BlobCompressionMode;
    BlobBlockSize = field->BlobBlockSize;
    AutoincIncrement = field->AutoincIncrement;
    AutoincInitialValue = field->AutoincInitialValue;
    AutoincMinValue = field->AutoincMinValue;
    AutoincMaxValue = field->AutoincMaxValue;
    AutoincCycled = field->AutoincCycled;
    // The expression is rebuilt from the copied default rather than shared with the source.
    RebuildDefaultExpression();
}

void TZDBFieldDef::SaveToStream(TStream& stream) const {
    TZDBMetaObjectDef::SaveToStream(stream);
    WriteItem<uint8_t>(stream, BaseFieldType, WriteCode(BaseType));
    WriteItem<uint8_t>(stream, AdvancedFieldType, WriteCode(AdvancedType));
    WriteItem<int32_t>(stream, FieldSize, WriteCode(defstream::FieldSize));
    // BLOB settings are written only for BLOB base types; LoadFromStream reads them under the same
    // test.
    if (IsBaseBlobType(BaseFieldType)) {
        WriteItem<uint8_t>(stream, BlobCompressionAlgorithm, WriteCode(BlobAlgorithm));
        WriteItem<uint8_t>(stream, BlobCompressionMode, WriteCode(BlobMode));
        WriteItem<int32_t>(stream, BlobBlockSize, WriteCode(defstream::BlobBlockSize));
    }
    WriteItem<int64_t>(stream, AutoincIncrement, WriteCode(defstream::AutoincIncrement));
    WriteItem<int64_t>(stream, AutoincInitialValue, WriteCode(defstream::AutoincInitialValue));
    WriteItem<int64_t>(stream, AutoincMinValue, WriteCode(defstream::AutoincMinValue));
    WriteItem<int64_t>(stream, AutoincMaxValue, WriteCode(defstream::AutoincMaxValue));
    WriteBool(stream, AutoincCycled, defstream::AutoincCycled);
    DefaultValue.SaveToStream(stream);
}

void TZDBFieldDef::LoadFromStream(TStream& stream) {
    TZDBMetaObjectDef::LoadFromStream(stream);
    BaseFieldType = ReadItem<uint8_t>(stream, BaseType);
    // Each item is checked as it is read: the base type in 1..kMaxBaseFieldType, the advanced type
    // mapping to that same base, FieldSize in 0..MaxFieldSize.
    if (BaseFieldType < 1 || BaseFieldType > kMaxBaseFieldType)
        ThrowBadStreamItem(stream, 1, BaseType);
    AdvancedFieldType = ReadItem<uint8_t>(stream, AdvancedType);
    if (AdvancedToBaseType(AdvancedFieldType) != BaseFieldType)
        ThrowBadStreamItem(stream, 1, AdvancedType);
    FieldSize = ReadItem<int32_t>(stream, defstream::FieldSize);
    if (FieldSize < 0 || FieldSize > MaxFieldSize)
        ThrowBadStreamItem(stream, 4, defstream::FieldSize);
    if (IsBaseBlobType(BaseFieldType)) {
        BlobCompressionAlgorithm = ReadItem<uint8_t>(stream, BlobAlgorithm);
        // Algorithm codes 0 to 3 and modes 0 to 9 are accepted; a non-BLOB field keeps its earlier
        // BLOB settings.
        if (BlobCompressionAlgorithm > 3) ThrowBadStreamItem(stream, 1, BlobAlgorithm);
        BlobCompressionMode = ReadItem<uint8_t>(stream, BlobMode);
        if (BlobCompressionMode > 9) ThrowBadStreamItem(stream, 1, BlobMode);
        BlobBlockSize = ReadItem<int32_t>(stream, defstream::BlobBlockSize);
        if (BlobBlockSize <= 0) ThrowBadStreamItem(stream, 4, defstream::BlobBlockSize);
    }
    AutoincIncrement = ReadItem<int64_t>(stream, defstream::AutoincIncrement);
    AutoincInitialValue = ReadItem<int64_t>(stream, defstream::AutoincInitialValue);
    AutoincMinValue = ReadItem<int64_t>(stream, defstream::AutoincMinValue);
    AutoincMaxValue = ReadItem<int64_t>(stream, defstream::AutoincMaxValue);
    AutoincCycled = ReadBool(stream, defstream::AutoincCycled);
    DefaultValue.Clear(BaseFieldType);
    DefaultValue.LoadFromStream(stream);
    RebuildDefaultExpression();
    // DataSize and MemoryDataSize are not in the stream and are derived here; Offset and
    // MemoryOffset are left unchanged.
    RecalculateSizes();
}
