#pragma once
// TZDBAdvIndexDef and TZDBAdvIndexDefs: the indexes the table component creates a table with:
// name, ";"-separated field lists (all fields, the descending ones, the case-insensitive ones),
// the framework's index options, one further text (kept for the caller) and whether the index
// is temporary (made for one session's ordering; never copied to another table).
#include "engine/tables/IndexDefs.h"
#include "platform/db/DBTypes.h"

#include <memory>
#include <string>
#include <vector>

class TZDBAdvIndexDef {
public:
    std::string Name;
    std::string Fields;
    std::string DescFields;
    std::string CaseInsFields;
    TIndexOptions Options = 0;
    std::string Source;
    bool Temporary = false;

    // Temporary indexes and those whose name says TEMPORARY stay with their table.
    bool IsTemporaryIndex() const;
    // The engine definition: one column per field, descending or case-insensitive as listed.
    void ToEngineIndex(TZDBIndexDef& index) const;
};

class TZDBAdvIndexDefs {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TZDBAdvIndexDef& Items(int32_t index) const { return *items_.at(static_cast<size_t>(index)); }
    TZDBAdvIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
    TZDBAdvIndexDef* Find(const std::string& name) const;
    void Clear() { items_.clear(); }
    // Copies every item, or only the non-temporary ones.
    void Assign(const TZDBAdvIndexDefs& source, bool skipTemporary = false);

    void AssignFromEngine(const TZDBIndexDefs& indexes);
    void ToEngineIndexes(TZDBIndexDefs& indexes) const;

private:
    std::vector<std::unique_ptr<TZDBAdvIndexDef>> items_;
};

// A ";"-separated list of names, blanks around each trimmed, empty entries dropped.
std::vector<std::string> SplitFieldList(const std::string& list);
std::string JoinFieldList(const std::vector<std::string>& names);
