#pragma once
// TMasterDataLink: the link by which a detail dataset follows its master. It keeps the master's
// fields named in FieldNames (";"-separated) and calls OnMasterChange when the master opens,
// changes layout or moves to another record, or one of those fields changes; OnMasterDisable
// when the master closes or the link loses its fields. Nothing is called while the detail is
// closed, nor for a master in set-key state.
#include "platform/db/DataLink.h"

#include <functional>
#include <string>
#include <vector>

class TMasterDataLink : public TDataLink {
public:
    explicit TMasterDataLink(TDataSet& detail) : detail_(detail) {}

    TDataSet& Detail() const { return detail_; }
    const std::string& FieldNames() const { return fieldNames_; }
    // Looks the fields up at once when the master is active ("Field '%s' not found").
    void SetFieldNames(const std::string& names);
    const std::vector<TField*>& Fields() const { return fields_; }

    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override { ActiveChanged(); }
    void RecordChanged(TField* field) override;

private:
    TDataSet& detail_;
    std::string fieldNames_;
    std::vector<TField*> fields_;
};
