// The disk table data: BLOB values of record buffers, through the table's BLOB manager.
#include "engine/base/ZDBException.h"
#include "engine/storage/DatabaseData.h"
#include "engine/tables/BlobFieldStream.h"
#include "engine/tables/DiskBlobManager.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/TableSession.h"

#include <mutex>

// Tests blobs_ directly instead of going through Blobs(), so on a table without managers it does
// nothing rather than throwing.
void TZDBDiskTableData::ReleaseBlobData(uint8_t* record) {
    std::lock_guard lock(Database().CriticalSection());
    if (blobs_) blobs_->FreeRecordCache(record);
}

// Unlike ReleaseBlobData, this fails when the table has no managers, since it goes through
// Blobs(); the cursor is not used.
void TZDBDiskTableData::TakeBlobStreamValue(TZDBTableCursor&, uint8_t* record, int32_t fieldNo,
                                            TZDBBlobFieldStream& stream) {
    std::lock_guard lock(Database().CriticalSection());
    Blobs().TakeStreamValue(record, fieldNo, stream);
}

// Like ReleaseBlobData, a no-op when the table has no BLOB manager; only the one field's cached
// value is freed.
void TZDBDiskTableData::FreeBlobValue(TZDBTableCursor&, uint8_t* record, int32_t fieldNo) {
    std::lock_guard lock(Database().CriticalSection());
    if (blobs_) blobs_->FreeFieldCache(record, fieldNo);
}

// Takes no lock itself: ReleaseBlobData holds the critical section, so the lock is taken once.
void TZDBDiskTableData::FreeRecordBlobs(TZDBTableCursor&, uint8_t* record) {
    ReleaseBlobData(record);
}

// The stream is made for the cursor's session and follows the cursor's NoTemporaryFiles setting;
// the caller owns the returned stream.
std::unique_ptr<TZDBBlobFieldStream> TZDBDiskTableData::OpenBlobStream(TZDBTableCursor& cursor,
                                                                       uint8_t* record,
                                                                       int32_t fieldNo,
                                                                       bool wantValue) {
    std::lock_guard lock(Database().CriticalSection());
    return Blobs().OpenBlobStream(SessionOf(cursor).SessionID(), record, fieldNo, wantValue,
                                  cursor.NoTemporaryFiles);
}

TZDBBlobValue TZDBDiskTableData::GetBlobBlock(TZDBTableCursor& cursor, uint8_t* record,
                                              int32_t fieldNo) {
    std::lock_guard lock(Database().CriticalSection());
    return Blobs().GetBlobBlock(SessionOf(cursor).SessionID(), record, fieldNo);
}

// The field number is checked here because the reference is read straight from record +
// MemoryOffset; with 3 fields, fieldNo 3 or -1 throws 10000 before any record memory is touched.
TZDBBlobDescriptor TZDBDiskTableData::GetBlobDescriptor(TZDBTableCursor& cursor,
                                                        const uint8_t* record, int32_t fieldNo) {
    std::lock_guard lock(Database().CriticalSection());
    const TZDBFieldDefs& fields = FieldManager().Fields();
    if (fieldNo < 0 || fieldNo >= fields.Count())
        throw EZDBException(10000, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, fields.Count()});
    return Blobs().LoadStoredDescriptor(
        SessionOf(cursor).SessionID(),
        TZDBBlobReference::Load(record + fields.GetFieldDef(fieldNo).MemoryOffset));
}

// The reference and nativeCode are passed through unchanged together with the cursor's session.
TZDBBlobValue TZDBDiskTableData::LoadStoredBlob(TZDBTableCursor& cursor,
                                                TZDBBlobReference reference, int32_t nativeCode) {
    std::lock_guard lock(Database().CriticalSection());
    return Blobs().LoadStoredValue(SessionOf(cursor).SessionID(), reference, nativeCode);
}

// The value is moved into the manager; the caller's copy is left moved-from.
void TZDBDiskTableData::SetBlobBlock(TZDBTableCursor&, uint8_t* record, int32_t fieldNo,
                                     TZDBBlobValue value) {
    std::lock_guard lock(Database().CriticalSection());
    Blobs().SetBlobBlock(record, fieldNo, std::move(value));
}
