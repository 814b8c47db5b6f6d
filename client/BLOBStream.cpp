/*
 * Wraps the cursor's BLOB object for one field of the dataset's current state record and passes
 * reads, writes, seeks and resizing on to it. The constructor opens the BLOB through the dataset,
 * and the destructor closes it, passing along whether anything was written or resized. When the
 * dataset gives no BLOB object, reads, seeks and sizes report zero, while writes and non-zero
 * resizes raise an error.
 */
#include "client/BLOBStream.h"

#include "client/ClientConsts.h"
#include "client/DataSet.h"
#include "engine/base/ZDBException.h"
#include "platform/db/Field.h"

using namespace ZDBClientConsts;

TZDBBLOBStream::TZDBBLOBStream(TZDBDataSet& dataSet, TField& field, TBlobStreamMode mode)
    : dataSet_(dataSet), field_(field), record_(dataSet.StateBuffer()) {
    if (mode != bmRead && dataSet.ReadOnly()) throw EZDBException(SReadOnly, ZDBBlobReadOnly);
    engine_ = dataSet.OpenBlob(field, mode, record_);
    if (engine_) {
        // Truncating through SetSize also sets modified_, so a write-mode stream always closes as
        // modified, even if nothing is written.
        if (mode == bmWrite) SetSize(0);
        return;
    }
    // The record went away under the dataset: show what is there now.
    if (record_) dataSet.RefreshAfterLostBlob();
}

TZDBBLOBStream::~TZDBBLOBStream() {
    if (!engine_) return;
    try {
        dataSet_.CloseBlob(field_, record_, modified_);
    } catch (...) {
        // A destructor cannot report; the cursor drops the BLOB object with its record.
    }
}

void TZDBBLOBStream::NotAvailable() const {
    throw EZDBException(ZDBBlobNotAvailable, SBlobNotAvailable, {field_.FieldName()});
}

int32_t TZDBBLOBStream::Read(void* buffer, int32_t count) {
    return engine_ ? engine_->Read(buffer, count) : 0;
}

int32_t TZDBBLOBStream::Write(const void* buffer, int32_t count) {
    if (!engine_) NotAvailable();
    const int32_t written = engine_->Write(buffer, count);
    // Only a write that stored bytes marks the field modified; a write of zero bytes leaves the
    // flag unchanged.
    if (written > 0) modified_ = true;
    return written;
}

int64_t TZDBBLOBStream::Seek(int64_t offset, TSeekOrigin origin) {
    return engine_ ? engine_->Seek(offset, origin) : 0;
}

void TZDBBLOBStream::SetSize(int64_t size) {
    if (!engine_) {
        // Resizing a missing BLOB to zero does nothing; any other size raises 20310.
        if (size != 0) NotAvailable();
        return;
    }
    engine_->SetSize(size);
    modified_ = true;
}

int64_t TZDBBLOBStream::GetSize() {
    return engine_ ? engine_->GetSize() : 0;
}
