#pragma once
// TDataSource: the connector between a dataset and the data links of controls (a grid, a
// master-detail link). It mirrors the dataset's state (inactive when disabled or without a
// dataset) and passes every data event on to its links.
//
// A dataset that is the data source's own master (directly or through further masters) is
// refused with "Circular datalinks are not allowed".
#include "platform/component/Component.h"
#include "platform/db/DBTypes.h"

#include <functional>
#include <vector>

class TDataSet;
class TDataLink;
class TField;

class TDataSource : public TComponent {
public:
    using TDataSourceNotifyEvent = std::function<void(TDataSource& source)>;
    using TDataChangeEvent = std::function<void(TDataSource& source, TField* field)>;

    explicit TDataSource(TComponent* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // With AutoEdit a link's Edit puts a browsing dataset into edit mode.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    TDataSetState State() const { return state_; }
    void Edit();
    bool IsLinkedTo(TDataSet* dataSet) const;

    TDataSourceNotifyEvent OnStateChange;
    // After a record move or change (field: the changed field, or nullptr for the whole record).
    TDataChangeEvent OnDataChange;
    TDataSourceNotifyEvent OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;

    void DataEvent(TDataEvent event, int info, TField* field);
    void UpdateState();
    void SetState(TDataSetState state);
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
    TDataSetState state_ = dsInactive;
    std::vector<TDataLink*> dataLinks_;
};
