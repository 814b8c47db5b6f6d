/*
 * Keeps a dataset's index definitions and looks them up by name or by field list. Name lookups are
 * linear and case-insensitive, and the field-list search first fills the list through Update.
 */
#include "platform/db/IndexDefs.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/text/CaseMap.h"

using namespace DBConsts;

TIndexDef& TIndexDefs::Items(int index) const {
    if (index < 0 || index >= Count()) DatabaseErrorFmt(SListIndexError, {index}, dataSet_);
    return *items_[static_cast<size_t>(index)];
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields,
                           TIndexOptions options) {
    // An empty name skips the duplicate check, so several unnamed indexes may coexist.
    if (!name.empty() && IndexOf(name) >= 0)
        DatabaseErrorFmt(SDuplicateIndexName, {name}, dataSet_);
    items_.push_back(std::make_unique<TIndexDef>(name, fields, options));
    return *items_.back();
}

void TIndexDefs::Assign(const TIndexDefs& source) {
    // Without this guard, clearing the list would empty the source before it is copied; the
    // updated flag is not copied.
    if (&source == this) return;
    items_.clear();
    for (const auto& def : source.items_)
        items_.push_back(std::make_unique<TIndexDef>(*def));
}

int TIndexDefs::IndexOf(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(items_[static_cast<size_t>(i)]->Name(), name)) return i;
    return -1;
}

TIndexDef& TIndexDefs::Find(const std::string& name) const {
    int i = IndexOf(name);
    if (i < 0) DatabaseErrorFmt(SIndexNotFound, {name}, dataSet_);
    return *items_[static_cast<size_t>(i)];
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) {
    Update();
    // The exact pass runs over the whole list first, so with fields "A;B" a later "a;b" wins over
    // an earlier "A;B;C".
    for (bool exact : {true, false}) {
        for (const auto& def : items_) {
            if (def->Options() & ixExpression) continue;
            if (caseInsensitive && !(def->Options() & ixCaseInsensitive)) continue;
            const std::string& own = def->Fields();
            // In the prefix pass the character after the prefix must be ';', so "A" matches "A;B"
            // but not "AB".
            if (exact) {
                if (AnsiSameText(fields, own)) return def.get();
            } else if (own.size() > fields.size() && own[fields.size()] == ';' &&
                       AnsiSameText(fields, own.substr(0, fields.size()))) {
                return def.get();
            }
        }
    }
    return nullptr;
}

TIndexDef& TIndexDefs::FindIndexForFields(const std::string& fields) {
    TIndexDef* def = GetIndexForFields(fields, false);
    if (!def) DatabaseErrorFmt(SNoIndexForFields, {fields}, dataSet_);
    return *def;
}

void TIndexDefs::Update() {
    // Without a dataset nothing happens and the flag stays false.
    if (updated_ || !dataSet_) return;
    dataSet_->UpdateIndexDefs();
    updated_ = true;
}
