/*
 * Keeps a control's link in step with its data source. UpdateState turns the dataset's state into
 * the Active and Editing flags, and DataEvent, called by TDataSource, routes each change to the
 * matching virtual hook. firstRecord_ is the ring index shown as row 0; the row methods translate
 * against the dataset's activeRecord_ and recordCount_, which the link reads directly as a friend.
 * The window is re-fitted on activation, on a BufferCount change and on scroll, change and layout
 * events.
 */
#include "platform/db/DataLink.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

#include <algorithm>

using namespace DBConsts;

TDataLink::~TDataLink() {
    if (dataSource_) dataSource_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_) return;
    if (dataSource_) dataSource_->RemoveDataLink(this);
    if (source) source->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool readOnly) {
    if (readOnly_ == readOnly) return;
    readOnly_ = readOnly;
    UpdateState();
}

void TDataLink::SetBufferCount(int count) {
    // A zero or negative count becomes 1, so the window always has a row.
    count = std::max(count, 1);
    if (bufferCount_ == count) return;
    bufferCount_ = count;
    if (active_) UpdateWindow(0);
    // The dataset resizes its ring to fit the largest window among its links.
    if (TDataSet* dataSet = DataSet()) dataSet->UpdateBufferCount();
}

int TDataLink::ActiveRecord() const {
    if (!active_ || dataSource_->State() == dsSetKey) return 0;
    return DataSet()->activeRecord_ - firstRecord_;
}

void TDataLink::SetActiveRecord(int row) {
    if (!active_ || row < 0 || row >= RecordCount())
        DatabaseErrorFmt(SListIndexError, {row}, DataSet());
    DataSet()->activeRecord_ = row + firstRecord_;
}

int TDataLink::RecordCount() const {
    if (!active_) return 0;
    // Rows filled, capped by the window: with recordCount_ 10, firstRecord_ 7 and bufferCount_ 5
    // the result is 3.
    return std::clamp(DataSet()->recordCount_ - firstRecord_, 0, bufferCount_);
}

bool TDataLink::Edit() {
    if (!readOnly_ && dataSource_) dataSource_->Edit();
    return editing_;
}

void TDataLink::UpdateRecord() {
    updating_ = true;
    try {
        // updating_ stays set while UpdateData writes, so DataEvent drops the field changes this
        // causes; it is cleared on both the normal path and the exception path.
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::UpdateState() {
    if (!dataSource_) {
        SetActive(false);
        SetEditing(false);
        return;
    }
    TDataSetState state = dataSource_->State();
    SetActive(state != dsInactive);
    SetEditing((state == dsEdit || state == dsInsert || state == dsSetKey) && !readOnly_);
}

void TDataLink::SetActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    firstRecord_ = 0;
    if (active) UpdateWindow(0);
    ActiveChanged();
}

void TDataLink::SetEditing(bool editing) {
    if (editing_ == editing) return;
    editing_ = editing;
    EditingChanged();
}

int TDataLink::UpdateWindow(int shift) {
    const TDataSet* dataSet = DataSet();
    // Example: firstRecord_ 2, shift -1, bufferCount_ 3, active 5. Then old is 1; active lies past
    // row 1+2, so first becomes 3 and the method returns 2.
    int old = firstRecord_ + shift;
    int first = old;
    int active = dataSet->activeRecord_;
    if (active > first + bufferCount_ - 1) first = active - bufferCount_ + 1;
    if (active < first) first = active;
    firstRecord_ = std::max(first, 0);
    return firstRecord_ - old;
}

void TDataLink::DataEvent(TDataEvent event, int info, TField* field) {
    if (!active_) return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!updating_) RecordChanged(field);
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        int distance = dataSource_->State() == dsSetKey ? 0 : UpdateWindow(info);
        if (event == deDataSetChange)
            DataSetChanged();
        else if (event == deDataSetScroll)
            DataSetScrolled(distance);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    default:
        break;
    }
}
