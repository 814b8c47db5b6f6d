#pragma once
// TField: one field of a dataset's current record, the base of the typed field classes.
//
// A field reads and writes its value through its dataset (GetFieldData / SetFieldData) in the
// field's own record form, which each typed class documents; the dataset decides which record
// buffer the current state means. A null buffer pointer stands for NULL both ways: GetData(nullptr)
// answers whether the value is present, SetData(nullptr) clears it.
//
// The typed accessors (AsString, AsInteger, ...) convert as the class library's field classes
// do; a conversion the field's class does not offer raises "Cannot access field '%s' as type %s".
// NULL reads as the empty text, 0, false or the null date; AsVariant gives Null.
//
// Fields are components: default fields are owned by their dataset, persistent ones by whoever
// created them. SetDataSet moves a field into a dataset's field list (the dataset must be
// closed); a field leaves the list when it is freed.
#include "platform/component/Component.h"
#include "platform/db/DBTypes.h"
#include "platform/db/Variant.h"
#include "platform/text/DateTime.h"

#include <functional>
#include <string>

class TDataSet;

class TField : public TComponent {
public:
    using TFieldNotifyEvent = std::function<void(TField& field)>;

    ~TField() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& name);
    // The 1-based number of the field definition it is bound to; 0 unbound, -1 calculated.
    int FieldNo() const { return fieldNo_; }
    TFieldType DataType() const { return dataType_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return fieldKind_ == fkCalculated; }
    int Size() const { return size_; }
    void SetSize(int size); // "Invalid field size" below 0; the dataset must be closed
    // Bytes of the value in record form (0 for BLOBs, whose values live in streams).
    virtual int DataSize() const { return 0; }
    virtual bool IsBlob() const { return false; }
    // Offset of a calculated field's slot in the calculated area (set when binding).
    int Offset() const { return offset_; }
    // Position in the dataset's field list, -1 outside one.
    int Index() const;

    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    const std::string& DisplayLabel() const { return displayLabel_; }
    void SetDisplayLabel(const std::string& label) { displayLabel_ = label; }
    // The label, or the field name when there is none (used in messages).
    const std::string& DisplayName() const;

    // Record-form access through the dataset; "Field '%s' has no dataset" without one.
    bool GetData(void* buffer);
    void SetData(const void* buffer);

    virtual bool IsNull();
    virtual void Clear();

    std::string AsString() { return GetAsString(); }
    void SetAsString(const std::string& value) { SetAsStringValue(value); }
    int32_t AsInteger() { return GetAsInteger(); }
    void SetAsInteger(int32_t value) { SetAsIntegerValue(value); }
    int64_t AsLargeInt() { return GetAsLargeInt(); }
    void SetAsLargeInt(int64_t value) { SetAsLargeIntValue(value); }
    double AsFloat() { return GetAsFloat(); }
    void SetAsFloat(double value) { SetAsFloatValue(value); }
    double AsCurrency() { return GetAsFloat(); }
    void SetAsCurrency(double value) { SetAsFloatValue(value); }
    bool AsBoolean() { return GetAsBoolean(); }
    void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
    TDateTime AsDateTime() { return GetAsDateTime(); }
    void SetAsDateTime(TDateTime value) { SetAsDateTimeValue(value); }
    TVariant AsVariant() { return GetAsVariant(); }
    void SetAsVariant(const TVariant& value) { SetAsVariantValue(value); }
    TVariant Value() { return GetAsVariant(); }
    void SetValue(const TVariant& value) { SetAsVariantValue(value); }
    // The value as it was before the record was put in edit mode (the dataset's old-value state).
    TVariant OldValue();

    // Fired by the dataset after the value changed.
    TFieldNotifyEvent OnChange;

protected:
    TField(TComponent* owner, TFieldType dataType, int size = 0);

    virtual std::string GetAsString();
    virtual void SetAsStringValue(const std::string& value);
    virtual int32_t GetAsInteger();
    virtual void SetAsIntegerValue(int32_t value);
    // By default through AsInteger (range-checked on the way in).
    virtual int64_t GetAsLargeInt();
    virtual void SetAsLargeIntValue(int64_t value);
    virtual double GetAsFloat();
    virtual void SetAsFloatValue(double value);
    virtual bool GetAsBoolean();
    virtual void SetAsBooleanValue(bool value);
    virtual TDateTime GetAsDateTime();
    virtual void SetAsDateTimeValue(TDateTime value);
    virtual TVariant GetAsVariant();
    // By default by the variant's kind: Null/Empty clear, texts AsString, integers AsLargeInt,
    // floats AsFloat, dates AsDateTime, Booleans AsBoolean.
    virtual void SetAsVariantValue(const TVariant& value);

    [[noreturn]] void AccessError(const char* typeName) const;
    // "%g is not a valid value for field '%s'. The allowed range is %g to %g"
    [[noreturn]] void RangeError(double value, double min, double max) const;
    // The dataset must be closed to change what the field is.
    void CheckInactive() const;
    void SetDataTypeValue(TFieldType type) { dataType_ = type; }

private:
    friend class TDataSet;

    TDataSet* dataSet_ = nullptr;
    std::string fieldName_;
    std::string displayLabel_;
    TFieldType dataType_;
    TFieldKind fieldKind_ = fkData;
    int size_;
    int fieldNo_ = 0;
    int offset_ = 0;
    bool required_ = false;
    bool readOnly_ = false;
};
