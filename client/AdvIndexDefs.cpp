/*
 * Converts extended index definitions, which hold their columns as ';'-separated field-name texts,
 * to and from the engine's per-column index definitions. ToEngineIndex splits the three lists and
 * works out each column's direction and case handling. AssignFromEngine rebuilds the three lists
 * from the engine's columns. The free helpers SplitFieldList and JoinFieldList handle the list
 * texts, and field names match without regard to case.
 */
#include "client/AdvIndexDefs.h"

#include "platform/text/CaseMap.h"

#include <algorithm>

namespace {

// A case-insensitive membership test that decides whether a column is descending or
// case-insensitive.
bool Listed(const std::vector<std::string>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& item) { return AnsiSameText(item, name); });
}

} // namespace

// Example: "A; B;" gives {"A", "B"}, because blanks are trimmed and the empty last entry is
// dropped. An empty text gives an empty list, since its single empty entry is skipped.
std::vector<std::string> SplitFieldList(const std::string& list) {
    std::vector<std::string> names;
    size_t pos = 0;
    // The loop runs while pos is no more than the length, so the entry after the last ';' is still
    // read (or the whole text, when there is no ';'). pos = end + 1 then goes past the length and
    // ends the loop.
    while (pos <= list.size()) {
        size_t end = list.find(';', pos);
        if (end == std::string::npos) end = list.size();
        std::string name = list.substr(pos, end - pos);
        size_t first = name.find_first_not_of(' ');
        if (first != std::string::npos)
            names.push_back(name.substr(first, name.find_last_not_of(' ') - first + 1));
        pos = end + 1;
    }
    return names;
}

// Joins the names without trimming or dropping anything. Splitting the result gives the names back
// only when none is empty, contains ';' or has blanks at either end.
std::string JoinFieldList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ';';
        list += name;
    }
    return list;
}

bool TZDBAdvIndexDef::IsTemporaryIndex() const {
    // A name that contains TEMPORARY anywhere, in any case, counts, for example idxTemporarySort.
    return Temporary || AnsiUpperCase(Name).find("TEMPORARY") != std::string::npos;
}

void TZDBAdvIndexDef::ToEngineIndex(TZDBIndexDef& index) const {
    std::vector<std::string> fields = SplitFieldList(Fields);
    std::vector<std::string> desc = SplitFieldList(DescFields);
    std::vector<std::string> caseIns = SplitFieldList(CaseInsFields);
    std::vector<std::string> directions, cases;
    for (const std::string& field : fields) {
        // The index-wide options override the lists: with ixDescending every column is DESC, and
        // with ixCaseInsensitive every column is NO_CASE. Otherwise a column takes the flag only
        // when its name is in the matching list.
        directions.push_back((Options & ixDescending) || Listed(desc, field) ? "DESC" : "ASC");
        cases.push_back((Options & ixCaseInsensitive) || Listed(caseIns, field) ? "NO_CASE"
                                                                                : "CASE");
    }
    index.Name = Name;
    index.IndexKind = 0;
    index.Primary = (Options & ixPrimary) != 0;
    // A primary index is always marked unique as well.
    index.Unique = (Options & (ixPrimary | ixUnique)) != 0;
    index.Temporary = Temporary;
    index.SetColumns(fields, directions, cases);
}

// No check is made for an existing name, so duplicates can be added; Find then returns the first
// of them.
TZDBAdvIndexDef& TZDBAdvIndexDefs::Add(const std::string& name, const std::string& fields,
                                       TIndexOptions options) {
    items_.push_back(std::make_unique<TZDBAdvIndexDef>());
    TZDBAdvIndexDef& def = *items_.back();
    def.Name = name;
    def.Fields = fields;
    def.Options = options;
    return def;
}

TZDBAdvIndexDef* TZDBAdvIndexDefs::Find(const std::string& name) const {
    for (const auto& item : items_)
        if (AnsiSameText(item->Name, name)) return item.get();
    return nullptr;
}

void TZDBAdvIndexDefs::Assign(const TZDBAdvIndexDefs& source, bool skipTemporary) {
    if (&source == this) return;
    items_.clear();
    for (const auto& item : source.items_)
        if (!skipTemporary || !item->IsTemporaryIndex())
            items_.push_back(std::make_unique<TZDBAdvIndexDef>(*item));
}

// Each item is rebuilt from its engine columns. Fields keeps the column order, and DescFields and
// CaseInsFields list the flagged columns. ixDescending and ixCaseInsensitive are never set here,
// so ToEngineIndex gets the same per-column flags back from the lists. Source stays empty.
void TZDBAdvIndexDefs::AssignFromEngine(const TZDBIndexDefs& indexes) {
    items_.clear();
    for (int32_t i = 0; i < indexes.Count(); ++i) {
        const TZDBIndexDef& index = indexes.GetIndexDef(i);
        std::vector<std::string> fields, desc, caseIns;
        for (int32_t c = 0; c < index.ColumnCount(); ++c) {
            const TZDBIndexColumn& column = index.GetColumn(c);
            fields.push_back(column.FieldName);
            if (column.Descending) desc.push_back(column.FieldName);
            if (column.CaseInsensitive) caseIns.push_back(column.FieldName);
        }
        TIndexOptions options = 0;
        if (index.Primary) options |= ixPrimary;
        if (index.Unique) options |= ixUnique;
        TZDBAdvIndexDef& def = Add(index.Name, JoinFieldList(fields), options);
        def.DescFields = JoinFieldList(desc);
        def.CaseInsFields = JoinFieldList(caseIns);
        def.Temporary = index.Temporary;
    }
}

// The target is cleared first, then one engine index is added for each item, in list order.
void TZDBAdvIndexDefs::ToEngineIndexes(TZDBIndexDefs& indexes) const {
    indexes.Clear();
    for (const auto& item : items_)
        item->ToEngineIndex(indexes.AddIndexDef());
}
