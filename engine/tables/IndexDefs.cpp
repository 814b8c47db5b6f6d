/*
 * Typed access to a list of index definitions, which of them are stored, and a search for an index
 * that can serve a requested ordering. FindIndexForFields compares the requested columns against
 * each index's leading columns and uses the table's field definitions only to tell text columns
 * apart.
 */
#include "engine/tables/IndexDefs.h"

#include "engine/base/ZDBException.h"
#include "platform/text/CaseMap.h"

TZDBMetaObjectDef& TZDBIndexDefs::InternalAddCreated() {
    Add(std::make_unique<TZDBIndexDef>());
    return *items_.back();
}

TZDBIndexDef& TZDBIndexDefs::GetIndexDef(int32_t index) const {
    return static_cast<TZDBIndexDef&>(Item(index));
}

void TZDBIndexDefs::SetIndexDef(int32_t index, std::unique_ptr<TZDBIndexDef> item) {
    SetItem(index, std::move(item));
}

TZDBIndexDef& TZDBIndexDefs::AddIndexDef() {
    return static_cast<TZDBIndexDef&>(InternalAddCreated());
}

TZDBIndexDef* TZDBIndexDefs::FindIndex(const std::string& name) const {
    return static_cast<TZDBIndexDef*>(FindByName(name));
}

// Temporary indexes are reported as not stored.
bool TZDBIndexDefs::IsStored(const TZDBMetaObjectDef& item) const {
    return !static_cast<const TZDBIndexDef&>(item).Temporary;
}

int32_t TZDBIndexDefs::FindIndexForFields(const std::vector<std::string>* fieldNames,
                                          const std::vector<std::string>* directions,
                                          const std::vector<std::string>* cases,
                                          const TZDBFieldDefs& fieldDefs, int32_t sessionID) const {
    if (!fieldNames) throw EZDBException("Nil pointer occured", 10389);
    if (!directions) throw EZDBException("Nil pointer occured", 10390);
    if (!cases) throw EZDBException("Nil pointer occured", 10391);
    // Throws on every call; the lambda never returns normally.
    auto lengths = [](int32_t code, size_t l1, size_t l2) {
        throw EZDBException(code, "Error - different lists length. L1 = %d, L2 = %d",
                            {static_cast<int64_t>(l1), static_cast<int64_t>(l2)});
    };
    if (fieldNames->size() != directions->size())
        lengths(10276, fieldNames->size(), directions->size());
    if (fieldNames->size() != cases->size()) lengths(10277, fieldNames->size(), cases->size());
    // Indexes are tried in list order and the first fit wins; an index with more columns than
    // requested can still match on its leading ones.
    for (int32_t i = 0; i < Count(); ++i) {
        const TZDBIndexDef& index = GetIndexDef(i);
        if (index.ColumnCount() < static_cast<int32_t>(fieldNames->size())) continue;
        // Another session's temporary index is skipped; a stored index is usable by every session.
        if (index.Temporary && index.SessionID != sessionID) continue;
        bool fits = true;
        for (size_t k = 0; fits && k < fieldNames->size(); ++k) {
            const TZDBIndexColumn& column = index.GetColumn(static_cast<int32_t>(k));
            const std::string& direction = (*directions)[k];
            const std::string& caseOption = (*cases)[k];
            const TZDBFieldDef* field = fieldDefs.FindField(column.FieldName);
            // A column whose field is not found counts as non-text.
            bool text = field && IsBaseTextType(field->BaseFieldType);
            // Names compare case-insensitively. A direction other than "ASC" or "DESC" accepts
            // either order. "CASE" rejects a case-insensitive column only for text fields, while
            // "NO_CASE" needs a case-insensitive column whatever the type: for a non-text column
            // built case-sensitive, "CASE" fits and "NO_CASE" does not.
            fits = AnsiSameText(column.FieldName, (*fieldNames)[k]) &&
                   !(direction == "ASC" && column.Descending) &&
                   !(direction == "DESC" && !column.Descending) &&
                   !(text && caseOption == "CASE" && column.CaseInsensitive) &&
                   !(caseOption == "NO_CASE" && !column.CaseInsensitive);
        }
        // The index's ObjectID, not its position in the list, is returned.
        if (fits) return index.ObjectID;
    }
    return -1;
}
