#pragma once
// TZDBBLOBStream: the stream a dataset gives for a BLOB field of the current state's record
// (TZDBDataSet::CreateBlobStream). Reading, writing, seeking and sizing go to the cursor's BLOB
// object; a write stream starts empty.
//
// Creation: a mode other than read on a ReadOnly dataset raises 10107 "Dataset is in read only
// mode"; write and read-write need the edit or insert state, else 10111 "Dataset not in edit or
// insert mode". When the record is gone the stream has nothing behind it: it reads as empty
// (the dataset browses again once), and a write or a resize raises 20310 instead of dropping the
// bytes.
//
// Freeing the stream closes the field's BLOB in the cursor, which hands written content to the
// record buffer (the database gets it when the record is posted); a written or resized value
// marks the field modified and sends a field-change notification, whose errors go to the
// application's exception handler.
#include "platform/db/DBTypes.h"
#include "platform/stream/Stream.h"

class TField;
class TZDBDataSet;

class TZDBBLOBStream : public TStream {
public:
    TZDBBLOBStream(TZDBDataSet& dataSet, TField& field, TBlobStreamMode mode);
    ~TZDBBLOBStream() override;
    TZDBBLOBStream(const TZDBBLOBStream&) = delete;
    TZDBBLOBStream& operator=(const TZDBBLOBStream&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t GetSize() override;

private:
    [[noreturn]] void NotAvailable() const;

    TZDBDataSet& dataSet_;
    TField& field_;
    TRecordBuffer record_;
    TStream* engine_ = nullptr; // the cursor's BLOB object, owned by the cursor
    bool modified_ = false;
};
