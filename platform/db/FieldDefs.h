#pragma once
// TFieldDef and TFieldDefs: the field definitions of a dataset (name, type, size, required), as
// its subclass reports them for the open table or result. Field objects are made from them.
//
// A definition's FieldNo is its 1-based position in the list. Names match regardless of case and
// are unique within the list. Update fills the list through the dataset (opening its cursor for
// the purpose when it is closed) unless it is up to date.
#include "platform/db/DBTypes.h"

#include <memory>
#include <string>
#include <vector>

class TComponent;
class TDataSet;
class TField;
class TFieldDefs;

class TFieldDef {
public:
    const std::string& Name() const { return name_; }
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType type) { dataType_ = type; }
    int Size() const { return size_; }
    void SetSize(int size) { size_ = size; }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    int FieldNo() const { return fieldNo_; }

    // A field object of the class that serves this type, named after the definition and bound to
    // the list's dataset. "Field '%s' is of an unknown type" for a type no field class serves.
    TField* CreateField(TComponent* owner) const;

private:
    friend class TFieldDefs;
    TFieldDef(const TFieldDefs& list, std::string name, TFieldType type, int size, bool required,
              int fieldNo)
        : list_(list), name_(std::move(name)), dataType_(type), size_(size), required_(required),
          fieldNo_(fieldNo) {}

    const TFieldDefs& list_;
    std::string name_;
    TFieldType dataType_;
    int size_;
    bool required_;
    int fieldNo_;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet* dataSet) : dataSet_(dataSet) {}
    TFieldDefs(const TFieldDefs&) = delete;
    TFieldDefs& operator=(const TFieldDefs&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    int Count() const { return static_cast<int>(items_.size()); }
    // "Field index out of range" outside 0..Count-1.
    TFieldDef& Items(int index) const;
    // "Duplicate field name '%s'" when the name is taken.
    TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    void Clear() { items_.clear(); }
    int IndexOf(const std::string& name) const;
    // "Field '%s' not found" (with the dataset's name) when there is none.
    TFieldDef& Find(const std::string& name) const;

    bool Updated() const { return updated_; }
    void SetUpdated(bool updated) { updated_ = updated; }
    void Update();

private:
    TDataSet* dataSet_;
    std::vector<std::unique_ptr<TFieldDef>> items_;
    bool updated_ = false;
};
