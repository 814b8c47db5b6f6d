/*
 * Gives indexed access, appending and case-insensitive lookup over the owned parameter list. Each
 * parameter sits behind its own unique_ptr, so references returned here stay valid while the
 * vector grows, until Clear.
 */
#include "engine/values/ZDBSQLParams.h"

#include "platform/component/Exception.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Format.h"

TZDBSQLParam& TZDBSQLParams::Items(int32_t index) const {
    if (index < 0 || index >= Count())
        throw Exception(Format("List index out of bounds (%d)", {index})); // the list's own error
    return *items_[static_cast<size_t>(index)];
}

TZDBSQLParam& TZDBSQLParams::AddParam() {
    items_.push_back(std::make_unique<TZDBSQLParam>());
    return *items_.back();
}

// Linear scan in insertion order, so with duplicate names the earliest-added parameter wins.
TZDBSQLParam* TZDBSQLParams::FindParam(const std::string& name) const {
    for (const auto& item : items_)
        if (AnsiSameText(item->Name, name)) return item.get();
    return nullptr;
}
