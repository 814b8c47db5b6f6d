#pragma once
// TIndexDef and TIndexDefs: the index definitions of a table as the framework sees them (name,
// ";"-separated field lists, options). The list is filled by its dataset (UpdateIndexDefs) when
// it is not up to date; names match regardless of case.
#include "platform/db/DBTypes.h"

#include <memory>
#include <string>
#include <vector>

class TDataSet;

class TIndexDef {
public:
    TIndexDef(std::string name, std::string fields, TIndexOptions options)
        : name_(std::move(name)), fields_(std::move(fields)), options_(options) {}

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    const std::string& Fields() const { return fields_; }
    void SetFields(const std::string& fields) { fields_ = fields; }
    const std::string& DescFields() const { return descFields_; }
    void SetDescFields(const std::string& fields) { descFields_ = fields; }
    const std::string& CaseInsFields() const { return caseInsFields_; }
    void SetCaseInsFields(const std::string& fields) { caseInsFields_ = fields; }
    TIndexOptions Options() const { return options_; }
    void SetOptions(TIndexOptions options) { options_ = options; }

private:
    std::string name_;
    std::string fields_;
    std::string descFields_;
    std::string caseInsFields_;
    TIndexOptions options_;
};

class TIndexDefs {
public:
    explicit TIndexDefs(TDataSet* dataSet) : dataSet_(dataSet) {}
    TIndexDefs(const TIndexDefs&) = delete;
    TIndexDefs& operator=(const TIndexDefs&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TIndexDef& Items(int index) const; // "List index out of bounds (%d)"
    // "Duplicate index name '%s'" for a name in use (unnamed indexes may repeat).
    TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
    void Clear() { items_.clear(); }
    void Assign(const TIndexDefs& source);
    int IndexOf(const std::string& name) const;
    TIndexDef& Find(const std::string& name) const; // "Index '%s' not found"
    // The index whose fields are exactly these, else the first whose leading fields are; only
    // case-insensitive indexes when asked. Expression indexes never match. nullptr when none.
    TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive);
    TIndexDef& FindIndexForFields(const std::string& fields); // "No index for fields '%s'"

    bool Updated() const { return updated_; }
    void SetUpdated(bool updated) { updated_ = updated; }
    void Update();

private:
    TDataSet* dataSet_;
    std::vector<std::unique_ptr<TIndexDef>> items_;
    bool updated_ = false;
};
