/*
 * Keeps the session's sequence values in one list of owned entries, at most one per key: the
 * setter removes the matching entries and appends a fresh copy, and the lookups scan the list in
 * order. The table layer's id-based calls share the same list.
 */
#include "engine/session/BaseSession.h"

#include "platform/text/CaseMap.h"

#include <algorithm>

namespace {

bool SameKey(const TZDBSessionNamedObjectSequenceValue& a,
             const TZDBSessionNamedObjectSequenceValue& b) {
    // If either side has an id, the ids decide: {5, "X"} and {-1, "X"} differ. Two name-only
    // entries (-1) match by name, ignoring case.
    if (a.ObjectID != -1 || b.ObjectID != -1) return a.ObjectID == b.ObjectID;
    return AnsiSameText(a.ObjectName, b.ObjectName);
}

} // namespace

void TZDBBaseSession::SetSequenceValue(const TZDBSessionNamedObjectSequenceValue& value) {
    // Every match is removed before the append, so the new value is the last entry.
    std::erase_if(sequenceValues_, [&](const auto& kept) { return SameKey(*kept, value); });
    sequenceValues_.push_back(std::make_unique<TZDBSessionNamedObjectSequenceValue>(value));
}

const TZDBSessionNamedObjectSequenceValue*
TZDBBaseSession::FindSequenceValueByName(const std::string& name) const {
    for (const auto& value : sequenceValues_)
        if (AnsiSameText(value->ObjectName, name)) return value.get();
    return nullptr;
}

const TZDBSessionNamedObjectSequenceValue*
TZDBBaseSession::FindSequenceValueById(int32_t id) const {
    for (const auto& value : sequenceValues_)
        if (value->ObjectID == id) return value.get();
    return nullptr;
}

void TZDBBaseSession::DeleteSequenceValue(int32_t id) {
    const auto it = std::find_if(sequenceValues_.begin(), sequenceValues_.end(),
                                 [&](const auto& value) { return value->ObjectID == id; });
    // Only the first entry with the id is removed.
    if (it != sequenceValues_.end()) sequenceValues_.erase(it);
}

void TZDBBaseSession::SetSequenceValue(int32_t objectID, const std::string& name, int64_t value) {
    // Names longer than 255 characters are cut to 255 before being stored.
    SetSequenceValue(TZDBSessionNamedObjectSequenceValue{objectID, name.substr(0, 255), value});
}

bool TZDBBaseSession::FindSequenceValue(int32_t objectID, int64_t& value) const {
    const TZDBSessionNamedObjectSequenceValue* kept = FindSequenceValueById(objectID);
    // value is left untouched when nothing is kept under the id.
    if (kept) value = kept->Value;
    return kept != nullptr;
}
