/*
 * Creates field objects from definitions and keeps the definition list. NewField picks the class
 * for a type, and CreateField names and sizes the new object and binds it to the list's dataset.
 * Add gives each definition its 1-based FieldNo and rejects names that match an existing one
 * regardless of case. Update fills the list through the dataset once, until the list is marked out
 * of date.
 */
#include "platform/db/FieldDefs.h"

#include "platform/db/BlobField.h"
#include "platform/db/BytesFields.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/DateTimeFields.h"
#include "platform/db/NumericFields.h"
#include "platform/db/StringFields.h"
#include "platform/text/CaseMap.h"

using namespace DBConsts;

namespace {

TField* NewField(TComponent* owner, TFieldType type) {
    // ftString and ftFixedChar share one class that is told the type, as do the five BLOB kinds;
    // any type without a case yields nullptr.
    switch (type) {
    case ftString:
    case ftFixedChar:
        return new TStringField(owner, type);
    case ftGuid:
        return new TGuidField(owner);
    case ftWideString:
        return new TWideStringField(owner);
    case ftSmallint:
        return new TSmallintField(owner);
    case ftInteger:
        return new TIntegerField(owner);
    case ftWord:
        return new TWordField(owner);
    case ftAutoInc:
        return new TAutoIncField(owner);
    case ftLargeint:
        return new TLargeintField(owner);
    case ftFloat:
        return new TFloatField(owner);
    case ftCurrency:
        return new TCurrencyField(owner);
    case ftBoolean:
        return new TBooleanField(owner);
    case ftDate:
        return new TDateField(owner);
    case ftTime:
        return new TTimeField(owner);
    case ftDateTime:
        return new TDateTimeField(owner);
    case ftTimeStamp:
        return new TSQLTimeStampField(owner);
    case ftBytes:
        return new TBytesField(owner);
    case ftVarBytes:
        return new TVarBytesField(owner);
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
        return new TBlobField(owner, type);
    case ftMemo:
        return new TMemoField(owner);
    case ftGraphic:
        return new TGraphicField(owner);
    default:
        return nullptr;
    }
}

} // namespace

TField* TFieldDef::CreateField(TComponent* owner) const {
    TField* field = NewField(owner, dataType_);
    if (!field) DatabaseErrorFmt(SUnknownFieldType, {name_}, list_.DataSet());
    // The caller has no pointer yet, so any failure while naming, sizing or binding deletes the
    // object and rethrows.
    try {
        field->SetFieldName(name_);
        if (field->DataType() != ftGuid) field->SetSize(size_);
        field->SetRequired(required_);
        // Binding comes last, so the dataset checks the name that was just set.
        field->SetDataSet(list_.DataSet());
    } catch (...) {
        delete field;
        throw;
    }
    return field;
}

TFieldDef& TFieldDefs::Items(int index) const {
    if (index < 0 || index >= Count()) DatabaseError(SFieldIndexError, dataSet_);
    return *items_[static_cast<size_t>(index)];
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
    if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {name}, dataSet_);
    // FieldNo is Count()+1 taken before the push, so the first definition gets 1; raw new is used
    // because the constructor is private and only this friend can call it.
    items_.push_back(
        std::unique_ptr<TFieldDef>(new TFieldDef(*this, name, type, size, required, Count() + 1)));
    return *items_.back();
}

int TFieldDefs::IndexOf(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(items_[static_cast<size_t>(i)]->Name(), name)) return i;
    return -1;
}

TFieldDef& TFieldDefs::Find(const std::string& name) const {
    int i = IndexOf(name);
    if (i < 0) DatabaseErrorFmt(SFieldNotFound, {name}, dataSet_);
    return *items_[static_cast<size_t>(i)];
}

void TFieldDefs::Update() {
    // updated_ is set only after InitFieldDefs returns, so if it throws the next Update tries
    // again.
    if (updated_ || !dataSet_) return;
    dataSet_->InitFieldDefs();
    updated_ = true;
}
