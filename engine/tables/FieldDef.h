#pragma once
// TZDBFieldDef: one field of a table: its types, declared size, computed sizes and offsets,
// default value, BLOB storage settings and autoincrement settings.
//
// Stream form: header; byte BaseFieldType; byte AdvancedFieldType; int32 FieldSize; for BLOB
// base types only: byte BlobCompressionAlgorithm, byte BlobCompressionMode, int32 BlobBlockSize;
// int64 AutoincIncrement, AutoincInitialValue, AutoincMinValue, AutoincMaxValue; byte
// AutoincCycled; DefaultValue in the value stream form.
#include "engine/tables/MetaObjectDef.h"
#include "engine/values/ZDBVariant.h"

#include <functional>
#include <memory>

// A default that is an expression evaluated for each record (NOW, 1+1). The SQL layer makes
// them through TZDBFieldDef::DefaultExpressionFactory.
class TZDBDefaultExpression {
public:
    virtual ~TZDBDefaultExpression() = default;
    virtual TZDBVariant Evaluate() = 0;
};

class TZDBFieldDef : public TZDBMetaObjectDef {
public:
    static constexpr int32_t DefaultBlobBlockSize = 102400;
    // The largest FieldSize whose data size still fits 32 bits.
    static constexpr int32_t MaxFieldSize = 0x3FFFFFFE;

    uint8_t BaseFieldType = bftUnknown;
    uint8_t AdvancedFieldType = 0;
    int32_t FieldSize = 0;
    int32_t DataSize = 0;
    int32_t MemoryDataSize = 0;
    int32_t Offset = 0;
    int32_t MemoryOffset = 0;
    TZDBVariant DefaultValue;
    std::shared_ptr<TZDBDefaultExpression> DefaultExpression;
    uint8_t BlobCompressionAlgorithm = 0; // 0 NONE, 1 ZLIB, 2 BZIP, 3 PPM
    uint8_t BlobCompressionMode = 0;
    int32_t BlobBlockSize = DefaultBlobBlockSize;
    int64_t AutoincIncrement = 1;
    int64_t AutoincInitialValue = 0;
    int64_t AutoincMinValue = 0;
    int64_t AutoincMaxValue = INT64_MAX; // 0 = no limit
    bool AutoincCycled = false;

    // Builds the expression of a text default (or returns none when the text is a constant).
    // Set by the SQL layer, which owns the expression parser; without it defaults stay
    // constants.
    using TDefaultExpressionFactory =
        std::function<std::shared_ptr<TZDBDefaultExpression>(const TZDBVariant& defaultValue)>;
    static void SetDefaultExpressionFactory(TDefaultExpressionFactory factory);

    void Assign(const TZDBMetaObjectDef& source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;

    // Sets the advanced type, derives the base type and recomputes the sizes; an advanced code
    // without a base code raises "Unsupported data type '%s'" (30007).
    void SetDataType(uint8_t advancedType, int32_t fieldSize);
    void RecalculateSizes();
    void RebuildDefaultExpression();
};
