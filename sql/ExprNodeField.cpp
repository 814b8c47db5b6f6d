/*
 * Reads one column's value for an expression, either from a record buffer or from another node
 * that computes it. Binding goes one of two ways: BindToCursor finds the field by name in a field
 * scope, and BindToOperators asks an operator scope for a column that is either a stored field or
 * a computed expression. A stored field ends in TakeField, which caches the field's offset, sizes
 * and types together with the row to read. GetValue must follow a binding. It reads the row's
 * current Record on each call, so the row can move to another record without the node being bound
 * again.
 */
#include "sql/ExprNodeField.h"

#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/FieldDefs.h"
#include "platform/text/CaseMap.h"

#include <cstring>

TZDBExprNodeField::TZDBExprNodeField(std::string tableName, std::string fieldName)
    : tableName_(std::move(tableName)), fieldName_(std::move(fieldName)) {}

// The row is kept by address, so it must outlive the node's use of this binding.
void TZDBExprNodeField::BindToCursor(const IZDBExprFieldScope& scope, const TZDBExprRow& row) {
    const int32_t fieldNo = scope.FindField(tableName_, fieldName_);
    if (fieldNo < 0) throw EZDBException(30115, "Field '%s' not found", {fieldName_});
    TakeField(scope.Fields().GetFieldDef(fieldNo), fieldNo, row);
}

// Caches all GetValue needs, so a read costs no lookup. Clearing computed_ makes a node that was
// bound to a computed column read the record again.
void TZDBExprNodeField::TakeField(const TZDBFieldDef& field, int32_t fieldNo,
                                  const TZDBExprRow& row) {
    fieldNo_ = fieldNo;
    offset_ = field.MemoryOffset;
    size_ = field.MemoryDataSize;
    fieldSize_ = field.FieldSize;
    baseType_ = field.BaseFieldType;
    sqlType_ = field.AdvancedFieldType;
    row_ = &row;
    computed_ = nullptr;
}

// The error text shows table.field when a table name was given, e.g. 'orders.id', else the field
// name alone.
void TZDBExprNodeField::BindToOperators(const IZDBExprOperatorScope& scope) {
    TZDBExprColumnSource source;
    if (!scope.FindColumn(tableName_, fieldName_, source))
        throw EZDBException(30197, "Field '%s' not found",
                            {tableName_.empty() ? fieldName_ : tableName_ + "." + fieldName_});
    // A computed column is read through its expression's node: row_ is cleared, and the type and
    // size come from that node.
    if (source.Computed) {
        row_ = nullptr;
        computed_ = source.Computed;
        sqlType_ = computed_->GetDataType();
        fieldSize_ = computed_->GetDataSize();
        return;
    }
    TakeField(*source.Field, source.FieldNo, *source.Row);
}

// Only tests whether the scope resolves the name; nothing is bound.
bool TZDBExprNodeField::CanEvaluateOn(const IZDBExprOperatorScope& scope) const {
    TZDBExprColumnSource source;
    return scope.FindColumn(tableName_, fieldName_, source);
}

// A NULL field gives a cleared value of the field's base type, not an exception. A missing row or
// record raises 30196.
TZDBVariant& TZDBExprNodeField::GetValue() {
    if (computed_) return computed_->GetValue();
    if (!row_ || !row_->Record) throw EZDBException("Dataset and AO not assigned", 30196);
    const uint8_t* record = row_->Record;
    if (IsFieldNull(record, fieldNo_)) {
        value_.Clear(baseType_);
        return value_;
    }
    const uint8_t* data = record + offset_;
    // A BLOB field's record slot names its value, which only the cursor's streams can read:
    // MEMO texts are read whole, other BLOB values are no expression values.
    if (IsBaseBlobType(baseType_)) {
        // Plain BLOB fields, and BLOB-family fields with no cursor to read the stream, raise 30466
        // naming the SQL type.
        if (baseType_ == bftBlob || !row_->Cursor)
            throw EZDBException(30466, "Unsupported data type '%s'", {AdvancedTypeName(sqlType_)});
        row_->Cursor->ReadBlobValue(record, fieldNo_, text_);
        if (baseType_ == bftMemo) {
            SetAnsiText(text_, bftString);
        } else {
            // UTF-16 code units; an odd last byte is no character.
            wideText_.resize(text_.size() / 2);
            std::memcpy(wideText_.data(), text_.data(), wideText_.size() * 2);
            SetWideText(wideText_, bftWideString);
        }
        return value_;
    }
    if (IsBaseWideTextType(baseType_)) {
        // size_ is the slot's byte size: 20 bytes hold 10 UTF-16 units, cut at the first zero
        // unit, so 'ab' followed by a zero unit gives length 2.
        const size_t capacity = static_cast<size_t>(size_) / 2;
        wideText_.resize(capacity);
        std::memcpy(wideText_.data(), data, capacity * 2);
        const size_t end = wideText_.find(u'\0');
        if (end != std::u16string::npos) wideText_.resize(end);
        SetWideText(wideText_, baseType_);
    } else if (IsBaseTextType(baseType_)) {
        // The terminator is searched for only within the slot's size_ bytes.
        const void* end = std::memchr(data, 0, static_cast<size_t>(size_));
        if (!end) {
            // No terminator inside the field: the text is copied to have one.
            SetAnsiText({reinterpret_cast<const char*>(data), static_cast<size_t>(size_)},
                        baseType_);
        } else if (end == data) {
            // A terminator at the first byte makes the empty text the same cleared value a NULL
            // field gets.
            value_.Clear(baseType_);
        } else {
            // The size handed on includes the terminator: for 'abc' then a zero byte, length is 3
            // and 4 bytes are given.
            const auto length = static_cast<const uint8_t*>(end) - data;
            value_.SetData(data, static_cast<int32_t>(length + 1), false, baseType_);
        }
    } else {
        // Numbers and other fixed-size types take the whole slot of size_ bytes.
        value_.SetData(data, size_, false, baseType_);
    }
    return value_;
}

uint8_t TZDBExprNodeField::GetDataType() {
    // Type 0 means the node is unbound or its source gave no type; 30283 is raised instead of
    // returning 0.
    if (sqlType_ == 0) throw EZDBException("Cannot determine expression type", 30283);
    return sqlType_;
}

int32_t TZDBExprNodeField::GetDataSize() {
    return fieldSize_;
}

// True as soon as any name equals the field's name, ignoring case. The table name is not compared,
// and an empty list gives false.
bool TZDBExprNodeField::UsesOnlyFields(const std::vector<std::string>& names) const {
    for (const std::string& name : names)
        if (AnsiSameText(name, fieldName_)) return true;
    return false;
}
