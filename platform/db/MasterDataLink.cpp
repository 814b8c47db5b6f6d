/*
 * Tracks a master's named fields for a detail dataset and turns the link's notifications into its
 * two callbacks, each suppressed while the detail is closed.
 */
#include "platform/db/MasterDataLink.h"

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

#include <algorithm>

void TMasterDataLink::SetFieldNames(const std::string& names) {
    if (fieldNames_ == names) return;
    fieldNames_ = names;
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
    fields_.clear();
    if (Active()) fields_ = DataSet()->GetFieldList(fieldNames_);
    if (!detail_.Active() || detail_.IsDestroying()) return;
    if (Active() && !fields_.empty()) {
        if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::CheckBrowseMode() {
    if (detail_.Active()) detail_.CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
    if (DataSource()->State() == dsSetKey || !detail_.Active() || fields_.empty()) return;
    // A null field means the whole record changed; a named field counts only if it is one of the
    // tracked ones.
    if (field && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
    if (OnMasterChange) OnMasterChange();
}
