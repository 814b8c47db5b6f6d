#pragma once
// TDataLink: what a control (a grid, a master-detail link) attaches to a data source to follow
// its dataset. The link is told of every change through the virtual hooks; a subclass overrides
// the ones it needs.
//
// A link sees a window of BufferCount consecutive buffered records (the dataset keeps at least
// as many buffers as its largest link asks for). ActiveRecord is the current record's row in
// that window and RecordCount the rows filled. A grid paints row r by SetActiveRecord(r),
// reading the fields, and restoring the previous ActiveRecord; that changes no state and
// fires nothing. DataSetScrolled(distance) says by how many rows the window moved.
#include "platform/db/DBTypes.h"

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const { return active_; }
    // The dataset is in edit, insert or set-key state and the link is not read-only.
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int count); // at least 1
    int ActiveRecord() const;
    // "List index out of bounds (%d)" outside 0..RecordCount-1.
    void SetActiveRecord(int row);
    int RecordCount() const;
    // Asks the data source to put the dataset in edit mode; whether it is editing now.
    bool Edit();
    // Lets UpdateData write the control's pending value (field changes meanwhile are not
    // reported back to this link).
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    // field: the changed field, or nullptr when the whole record changed.
    virtual void RecordChanged(TField*) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;

    void DataEvent(TDataEvent event, int info, TField* field);
    void UpdateState();
    void SetActive(bool active);
    void SetEditing(bool editing);
    // Moves the window by the ring's shift, then as little as needed to show the active
    // record; returns how far it moved relative to the records.
    int UpdateWindow(int shift);

    TDataSource* dataSource_ = nullptr;
    int bufferCount_ = 1;
    int firstRecord_ = 0;
    bool readOnly_ = false;
    bool active_ = false;
    bool editing_ = false;
    bool updating_ = false;
};
