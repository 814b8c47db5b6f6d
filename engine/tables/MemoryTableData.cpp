/*
 * Fits the built-in table data to storage that never leaves memory: records sit in a slotted
 * memory record manager, index pages in a memory page manager, and BLOB values in a memory blob
 * store created with the storage. A physical position is a record's slot number, carried in the
 * ID's PageNo, while a physical RecNo goes through the record manager's count of used slots. The
 * public entry points take the database data's critical section before touching records or BLOB
 * values; the protected hooks take no lock themselves. InsertRecord marks the insert in progress
 * so that StoreBlobs can pass that fact to the blob store.
 */
#include "engine/tables/MemoryTableData.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/DatabaseData.h"
#include "engine/storage/MemoryDatabaseData.h"
#include "engine/storage/MemoryPageManager.h"
#include "engine/tables/MemoryRecordManager.h"
#include "engine/tables/TableSession.h"

#include <mutex>
#include <utility>

TZDBMemoryTableData::TZDBMemoryTableData(TZDBDatabaseData& database, std::string tableName)
    : TZDBBuiltInTableData(database, std::move(tableName),
                           std::make_unique<TZDBMemoryPageManager>()) {}

TZDBMemoryTableData::~TZDBMemoryTableData() = default;

void TZDBMemoryTableData::CreateRecordManager() {
    // The record size comes from the field list's memory record form, and slots grow 1000 at a
    // time; a record size of 0 makes the manager raise 10011.
    SetRecordManager(std::make_unique<TZDBMemoryRecordManager>(
        FieldManager().Fields().MemoryRecordSize(), RecordGrowthStep));
}

void TZDBMemoryTableData::CreateStorage(TZDBTableCursor&) {
    // Until this runs, Blobs() raises "Nil pointer occured" (10003), while the release methods
    // below do nothing.
    blobs_ = std::make_unique<TZDBMemoryBlobStore>(FieldManager().Fields());
}

TZDBMemoryRecordManager& TZDBMemoryTableData::MemoryRecords() const {
    // The static_cast holds only because CreateRecordManager installs a memory record manager.
    return static_cast<TZDBMemoryRecordManager&>(RecordManager());
}

TZDBMemoryBlobStore& TZDBMemoryTableData::Blobs() const {
    if (!blobs_) throw EZDBException("Nil pointer occured", 10003);
    return *blobs_;
}

// ---- Positions and RecNo ----

int64_t TZDBMemoryTableData::HighestPosition(int32_t) {
    std::lock_guard lock(Database().CriticalSection());
    const TZDBMemoryRecordManager& records = MemoryRecords();
    // An empty table gives 0; otherwise the highest slot plus one, e.g. highest slot 4 gives 5,
    // since slots count from 0.
    return records.RecordCount == 0 ? 0 : int64_t{records.HighestSlot()} + 1;
}

int64_t TZDBMemoryTableData::PositionOf(int32_t, const TZDBRecordID& id) {
    return id.PageNo;
}

TZDBRecordID TZDBMemoryTableData::RecordIDAt(int32_t, int64_t position) {
    // The position is narrowed to 32 bits without a range check; the second part of the ID is
    // always 0.
    return TZDBMemoryRecordManager::IDOf(static_cast<int32_t>(position));
}

void TZDBMemoryTableData::SetPhysicalRecNo(TZDBTableCursor& cursor, int64_t recNo) {
    std::lock_guard lock(Database().CriticalSection());
    if (cursor.Buffer == nullptr) throw EZDBException("Nil pointer occured", 10003);
    // Slots 0, 2 and 3 used with slot 1 deleted: recNo 2 gives slot 2 and recNo 4 gives -1, which
    // the slot < 0 test catches before any read.
    const int32_t slot = MemoryRecords().SlotAtRecNo(recNo);
    const TZDBRecordID id = TZDBMemoryRecordManager::IDOf(slot);
    if (slot < 0 || !RecordManager().ReadRecord(SessionOf(cursor).SessionID(), id, cursor.Buffer))
        throw EZDBException("Record not found", 20144);
    // The cursor's ID and flags change only after the read succeeded.
    cursor.RecordID = id;
    cursor.BeforeFirst = false;
    cursor.AfterLast = false;
}

int64_t TZDBMemoryTableData::GetPhysicalRecNo(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    // A cursor off either end of the table has no RecNo.
    if (cursor.BeforeFirst || cursor.AfterLast) return -1;
    // Gives -1 when the cursor's slot no longer holds a record, e.g. after its record was deleted.
    return MemoryRecords().RecNoOf(cursor.RecordID.PageNo);
}

int64_t TZDBMemoryTableData::PhysicalRecordCount(int32_t) {
    std::lock_guard lock(Database().CriticalSection());
    return RecordManager().RecordCount;
}

// ---- Records and their BLOB values ----

bool TZDBMemoryTableData::InsertRecord(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    // The earlier value is kept and restored on both return and exception, so a failed or nested
    // insert never leaves the flag wrong for later StoreBlobs calls.
    const bool was = std::exchange(inserting_, true);
    try {
        const bool stored = TZDBBuiltInTableData::InsertRecord(cursor);
        inserting_ = was;
        return stored;
    } catch (...) {
        inserting_ = was;
        throw;
    }
}

void TZDBMemoryTableData::StoreBlobs(TZDBTableCursor&, uint8_t* record) {
    // Tells the store whether these values are being stored inside an insert.
    Blobs().Store(record, inserting_);
}

void TZDBMemoryTableData::DeleteBlobs(TZDBTableCursor&, const uint8_t* record) {
    Blobs().DeleteRecord(record);
}

void TZDBMemoryTableData::UndoInsert(TZDBTableCursor& cursor, bool recordStored) {
    if (recordStored) {
        // The record went in last: it is the highest slot.
        TZDBMemoryRecordManager& records = MemoryRecords();
        records.UndoInsert(TZDBMemoryRecordManager::IDOf(records.HighestSlot()));
    }
    // The buffer's stored BLOB values are taken back whether or not the record itself went in;
    // with no buffer there is nothing to take back.
    if (cursor.Buffer != nullptr) Blobs().Unstore(cursor.Buffer);
}

void TZDBMemoryTableData::FreeAllBlobs() {
    // Unlike the release methods, this raises 10003 when storage was never created.
    Blobs().Clear();
}

void TZDBMemoryTableData::ReleaseBlobData(uint8_t* record) {
    std::lock_guard lock(Database().CriticalSection());
    // Tolerates a missing blob store, so releasing before storage exists does nothing.
    if (blobs_) blobs_->FreeRecord(record);
}

void TZDBMemoryTableData::FreeRecordBlobs(TZDBTableCursor&, uint8_t* record) {
    // Goes through ReleaseBlobData so that it takes the lock.
    ReleaseBlobData(record);
}

void TZDBMemoryTableData::FreeBlobValue(TZDBTableCursor&, uint8_t* record, int32_t fieldNo) {
    std::lock_guard lock(Database().CriticalSection());
    if (blobs_) blobs_->FreeField(record, fieldNo);
}

void TZDBMemoryTableData::TakeBlobStreamValue(TZDBTableCursor&, uint8_t* record, int32_t fieldNo,
                                              TZDBBlobFieldStream& stream) {
    std::lock_guard lock(Database().CriticalSection());
    // The stream gives up its value, which becomes the field's value in the record.
    Blobs().SetValue(record, fieldNo, stream.TakeValue());
}

std::unique_ptr<TZDBBlobFieldStream> TZDBMemoryTableData::OpenBlobStream(TZDBTableCursor&,
                                                                         uint8_t* record,
                                                                         int32_t fieldNo,
                                                                         bool wantValue) {
    std::lock_guard lock(Database().CriticalSection());
    // Memory tables never use files, not even for a value being written.
    return Blobs().OpenStream(record, fieldNo, wantValue, true);
}

TZDBBlobValue TZDBMemoryTableData::GetBlobBlock(TZDBTableCursor&, uint8_t* record,
                                                int32_t fieldNo) {
    std::lock_guard lock(Database().CriticalSection());
    return Blobs().GetValue(record, fieldNo);
}

void TZDBMemoryTableData::SetBlobBlock(TZDBTableCursor&, uint8_t* record, int32_t fieldNo,
                                       TZDBBlobValue value) {
    std::lock_guard lock(Database().CriticalSection());
    Blobs().SetValue(record, fieldNo, std::move(value));
}

TZDBTableDataFactory ZDBMemoryTableDataFactory() {
    // Each call of the returned function makes a new table data object for the given database and
    // table name.
    return [](TZDBDatabaseData& database,
              const std::string& name) -> std::unique_ptr<IZDBDatabaseTable> {
        return std::make_unique<TZDBMemoryTableData>(database, name);
    };
}
