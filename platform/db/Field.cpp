/*
 * Implements the base field: binding to a dataset's field list, the metadata setters that need a
 * closed dataset, record-form reads and writes passed straight to the dataset, and the default
 * typed accessors. An accessor a subclass does not override raises the access error with the
 * field's display name and the requested type. The large-integer and variant accessors route into
 * the narrower ones, so a subclass that overrides only those still accepts the wider forms.
 */
#include "platform/db/Field.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"

using namespace DBConsts;

TField::TField(TComponent* owner, TFieldType dataType, int size)
    : TComponent(owner), dataType_(dataType), size_(size) {}

TField::~TField() {
    Destroying();
    // Leaving the list here keeps the dataset from holding a pointer to the freed field.
    if (dataSet_) dataSet_->RemoveField(this);
}

void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    // Both datasets are checked before the field leaves one list or joins the other, so a failing
    // check changes nothing.
    if (dataSet_) dataSet_->CheckInactive();
    if (dataSet) {
        dataSet->CheckInactive();
        dataSet->CheckFieldName(fieldName_);
    }
    if (dataSet_) dataSet_->RemoveField(this);
    if (dataSet) dataSet->AddField(this);
}

void TField::SetFieldName(const std::string& name) {
    CheckInactive();
    // The dataset's check runs before the name is stored, so if it raises the old name stays.
    if (dataSet_) dataSet_->CheckFieldName(name, this);
    fieldName_ = name;
}

void TField::SetFieldKind(TFieldKind kind) {
    CheckInactive();
    fieldKind_ = kind;
}

void TField::SetSize(int size) {
    CheckInactive();
    // Zero is accepted; only a negative size raises.
    if (size < 0) DatabaseError(SInvalidFieldSize);
    size_ = size;
}

int TField::Index() const {
    // A linear search of the dataset's list; -1 also when the field is not found in it.
    if (!dataSet_) return -1;
    for (int i = 0; i < dataSet_->FieldCount(); ++i)
        if (dataSet_->Fields(i) == this) return i;
    return -1;
}

const std::string& TField::DisplayName() const {
    return displayLabel_.empty() ? fieldName_ : displayLabel_;
}

void TField::CheckInactive() const {
    if (dataSet_) dataSet_->CheckInactive();
}

bool TField::GetData(void* buffer) {
    if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    return dataSet_->GetFieldData(this, buffer);
}

void TField::SetData(const void* buffer) {
    if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    dataSet_->SetFieldData(this, buffer);
}

bool TField::IsNull() {
    // GetData answers false for NULL, and a null buffer makes it copy nothing.
    return !GetData(nullptr);
}

void TField::Clear() {
    SetData(nullptr);
}

TVariant TField::OldValue() {
    if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    return dataSet_->GetStateFieldValue(dsOldValue, this);
}

void TField::AccessError(const char* typeName) const {
    DatabaseErrorFmt(SFieldAccessError, {DisplayName(), typeName});
}

void TField::RangeError(double value, double min, double max) const {
    DatabaseErrorFmt(SFieldRangeError, {value, DisplayName(), min, max});
}

std::string TField::GetAsString() {
    AccessError("String");
}
void TField::SetAsStringValue(const std::string&) {
    AccessError("String");
}
int32_t TField::GetAsInteger() {
    AccessError("Integer");
}
void TField::SetAsIntegerValue(int32_t) {
    AccessError("Integer");
}
double TField::GetAsFloat() {
    AccessError("Float");
}
void TField::SetAsFloatValue(double) {
    AccessError("Float");
}
bool TField::GetAsBoolean() {
    AccessError("Boolean");
}
void TField::SetAsBooleanValue(bool) {
    AccessError("Boolean");
}
TDateTime TField::GetAsDateTime() {
    AccessError("DateTime");
}
void TField::SetAsDateTimeValue(TDateTime) {
    AccessError("DateTime");
}
TVariant TField::GetAsVariant() {
    AccessError("Variant");
}

int64_t TField::GetAsLargeInt() {
    // A class without AsInteger therefore reports the access error as type Integer.
    return GetAsInteger();
}

void TField::SetAsLargeIntValue(int64_t value) {
    // For example 3000000000 exceeds INT32_MAX and raises the range error with bounds -2147483648
    // to 2147483647 before the narrowing cast.
    if (value < INT32_MIN || value > INT32_MAX)
        RangeError(static_cast<double>(value), INT32_MIN, INT32_MAX);
    SetAsIntegerValue(static_cast<int32_t>(value));
}

void TField::SetAsVariantValue(const TVariant& value) {
    // Null and Empty are tested first, and Boolean and date come before the numeric tests so each
    // reaches its own setter; whatever remains goes through AsLargeInt.
    if (value.IsNullOrEmpty())
        Clear();
    else if (value.IsText())
        SetAsStringValue(value.AsString());
    else if (value.VarType() == varBoolean)
        SetAsBooleanValue(value.AsBoolean());
    else if (value.VarType() == varDate)
        SetAsDateTimeValue(value.AsDateTime());
    else if (value.IsFloatKind())
        SetAsFloatValue(value.AsDouble());
    else
        SetAsLargeIntValue(value.AsInt64());
}
