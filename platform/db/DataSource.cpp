/*
 * Connects one dataset to its list of data links. SetDataSet registers the source with the
 * dataset, refusing a dataset whose master chain already leads back to this source. UpdateState
 * and SetState keep state_ equal to the dataset's state, or dsInactive when disabled or detached,
 * and push each change to the links and the handlers. DataEvent passes events to the links first
 * and then fires OnDataChange or OnUpdateData. Adding or removing a link makes the dataset
 * recompute its buffer count from the links.
 */
#include "platform/db/DataSource.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DataLink.h"
#include "platform/db/DataSet.h"

#include <algorithm>

using namespace DBConsts;

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    Destroying();
    // Each link's SetDataSource(nullptr) must take it off dataLinks_ for this loop to end.
    while (!dataLinks_.empty())
        dataLinks_.back()->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (IsLinkedTo(dataSet)) DatabaseError(SCircularDataLink, this);
    if (dataSet_) dataSet_->RemoveDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddDataSource(this);
    UpdateState();
}

void TDataSource::SetEnabled(bool enabled) {
    enabled_ = enabled;
    UpdateState();
}

void TDataSource::Edit() {
    if (autoEdit_ && state_ == dsBrowse) dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
    // Walks the master chain: the dataset's data source, then that source's dataset, and so on. It
    // answers true on reaching this source, and the cap of 1000 hops keeps a cycle elsewhere from
    // looping forever.
    for (int hops = 0; dataSet && hops < 1000; ++hops) {
        TDataSource* source = dataSet->GetDataSource();
        if (!source) return false;
        if (source == this) return true;
        dataSet = source->DataSet();
    }
    return false;
}

void TDataSource::UpdateState() {
    SetState(enabled_ && dataSet_ ? dataSet_->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState state) {
    if (state_ == state) return;
    TDataSetState prior = state_;
    state_ = state;
    // Iterates a copy because a link's UpdateState may add or remove links. The find skips links
    // removed meanwhile.
    std::vector<TDataLink*> links = dataLinks_;
    for (TDataLink* link : links)
        if (std::find(dataLinks_.begin(), dataLinks_.end(), link) != dataLinks_.end())
            link->UpdateState();
    if (IsDestroying()) return;
    if (OnStateChange) OnStateChange(*this);
    // Leaving dsInactive fires OnDataChange, so handlers see the newly available data.
    if (prior == dsInactive && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, int info, TField* field) {
    if (event == deUpdateState) return UpdateState();
    // An inactive source drops all events except state updates.
    if (state_ == dsInactive) return;
    std::vector<TDataLink*> links = dataLinks_;
    for (TDataLink* link : links)
        if (std::find(dataLinks_.begin(), dataLinks_.end(), link) != dataLinks_.end())
            link->DataEvent(event, info, field);
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange) OnDataChange(*this, event == deFieldChange ? field : nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData) OnUpdateData(*this);
        break;
    default:
        break;
    }
}

void TDataSource::AddDataLink(TDataLink* link) {
    dataLinks_.push_back(link);
    link->dataSource_ = this;
    // The new link may ask for more buffers than the dataset keeps.
    if (dataSet_) dataSet_->UpdateBufferCount();
    link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
    link->dataSource_ = nullptr;
    dataLinks_.erase(std::remove(dataLinks_.begin(), dataLinks_.end(), link), dataLinks_.end());
    link->UpdateState();
    if (dataSet_) dataSet_->UpdateBufferCount();
}
