/*
 * Adapts the built-in table data to a temporary table. Records go to an append-only temporary
 * record manager, pages to a temporary page manager, and BLOB values to a temporary BLOB store
 * made when storage is created. Record updates and deletes are refused, and positions and physical
 * record numbers are record sequence numbers. Calls that touch shared state take the database's
 * critical section. BLOB reads fetch the entry under that lock and resolve any link only after
 * releasing it.
 */
#include "engine/tables/TemporaryTableData.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/DatabaseData.h"
#include "engine/storage/TemporaryPageManager.h"
#include "engine/tables/TableSession.h"
#include "engine/tables/TemporaryRecordManager.h"

#include <mutex>

// Pages start as not memory-only; CreateStorage applies the cursor's choice once it is known.
TZDBTemporaryTableData::TZDBTemporaryTableData(TZDBDatabaseData& database, std::string tableName)
    : TZDBBuiltInTableData(database, std::move(tableName),
                           std::make_unique<TZDBTemporaryPageManager>(false)) {}

TZDBTemporaryTableData::~TZDBTemporaryTableData() = default;

// The static casts rely on the constructor and CreateRecordManager having installed the temporary
// managers.
TZDBTemporaryRecordManager& TZDBTemporaryTableData::TemporaryRecords() const {
    return static_cast<TZDBTemporaryRecordManager&>(RecordManager());
}

TZDBTemporaryPageManager& TZDBTemporaryTableData::TemporaryPages() const {
    return static_cast<TZDBTemporaryPageManager&>(Pages());
}

// Records use the field list's memory record size and the default memory limit, so the engine's
// temporary memory decides when the file comes into use.
void TZDBTemporaryTableData::CreateRecordManager() {
    SetRecordManager(std::make_unique<TZDBTemporaryRecordManager>(
        FieldManager().Fields().MemoryRecordSize(), RecordGrowthStep, WriteBufferSize,
        memoryOnly_));
}

void TZDBTemporaryTableData::CreateStorage(TZDBTableCursor& cursor) {
    // CreateRecordManager reads memoryOnly_, so records follow the cursor's NoTemporaryFiles flag
    // only when it runs after this call.
    memoryOnly_ = cursor.NoTemporaryFiles;
    TemporaryPages().SetMemoryOnly(memoryOnly_);
    blobs_ =
        std::make_unique<TZDBTemporaryBlobStore>(FieldManager().Fields(), cursor.NoTemporaryFiles);
}

// The store is null until CreateStorage runs; nilCode lets each caller report its own error code.
TZDBTemporaryBlobStore& TZDBTemporaryTableData::Blobs(int32_t nilCode) const {
    if (!blobs_) throw EZDBException("Nil pointer occured", nilCode);
    return *blobs_;
}

// Refused: temporary records are only appended, never changed or removed one by one.
bool TZDBTemporaryTableData::UpdateRecord(TZDBTableCursor&) {
    return false;
}

bool TZDBTemporaryTableData::DeleteRecord(TZDBTableCursor&) {
    return false;
}

// recordStored tells whether the record itself went in before the failure; if it did not, there is
// nothing to take back.
void TZDBTemporaryTableData::UndoInsert(TZDBTableCursor&, bool recordStored) {
    // BLOB values stay in the stream: nothing names them, and the stream never shrinks.
    if (recordStored) TemporaryRecords().UndoInsert();
}

// ---- Positions and RecNo: sequence numbers ----

int64_t TZDBTemporaryTableData::HighestPosition(int32_t) {
    std::lock_guard lock(Database().CriticalSection());
    return RecordManager().RecordCount;
}

// Positions are 0-based sequence numbers, unlike the 1-based record numbers below. The conversion
// reads no shared state, so no lock is taken.
int64_t TZDBTemporaryTableData::PositionOf(int32_t, const TZDBRecordID& id) {
    return TZDBTemporaryRecordManager::SequenceOf(id);
}

TZDBRecordID TZDBTemporaryTableData::RecordIDAt(int32_t, int64_t position) {
    return TZDBTemporaryRecordManager::IDOf(position);
}

// Example: recNo 1 reads sequence 0. A recNo below 1, or a record that cannot be read, fails as
// record not found.
void TZDBTemporaryTableData::SetPhysicalRecNo(TZDBTableCursor& cursor, int64_t recNo) {
    std::lock_guard lock(Database().CriticalSection());
    // The record is read into the cursor's buffer, so a cursor without one fails first.
    if (cursor.Buffer == nullptr) throw EZDBException("Nil pointer occured", 10003);
    const TZDBRecordID id = TZDBTemporaryRecordManager::IDOf(recNo - 1);
    if (recNo < 1 || !RecordManager().ReadRecord(SessionOf(cursor).SessionID(), id, cursor.Buffer))
        throw EZDBException("Record not found", 20144);
    // The cursor moves only after the read succeeds, so a failed call leaves it where it was.
    cursor.RecordID = id;
    cursor.BeforeFirst = false;
    cursor.AfterLast = false;
}

int64_t TZDBTemporaryTableData::GetPhysicalRecNo(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    // A cursor before the first or after the last record has no record number and gets -1.
    if (cursor.BeforeFirst || cursor.AfterLast) return -1;
    return TZDBTemporaryRecordManager::SequenceOf(cursor.RecordID) + 1;
}

int64_t TZDBTemporaryTableData::PhysicalRecordCount(int32_t) {
    std::lock_guard lock(Database().CriticalSection());
    return RecordManager().RecordCount;
}

// ---- BLOB values ----

void TZDBTemporaryTableData::TakeBlobStreamValue(TZDBTableCursor&, uint8_t* record, int32_t fieldNo,
                                                 TZDBBlobFieldStream& stream) {
    std::lock_guard lock(Database().CriticalSection());
    // The stream hands over its value; an empty value makes the field null.
    Blobs(10144).SetValue(record, fieldNo, stream.TakeValue());
}

std::unique_ptr<TZDBBlobFieldStream> TZDBTemporaryTableData::OpenBlobStream(TZDBTableCursor&,
                                                                            uint8_t* record,
                                                                            int32_t fieldNo,
                                                                            bool wantValue) {
    // When no value is wanted or there is no record, an empty stream for writing is opened and no
    // entry is read.
    if (!wantValue || record == nullptr) {
        std::lock_guard lock(Database().CriticalSection());
        return Blobs(10140).OpenStream(fieldNo, nullptr);
    }
    // Entry takes and releases the lock itself, so a link is resolved with no lock held; the lock
    // is taken again only to open the stream.
    TZDBBlobValue value = Entry(record, fieldNo).Resolve();
    std::lock_guard lock(Database().CriticalSection());
    // A value with no uncompressed bytes opens as an empty stream.
    return Blobs(10140).OpenStream(fieldNo, value.UncompressedSize > 0 ? &value : nullptr);
}

TZDBBlobValue TZDBTemporaryTableData::GetBlobBlock(TZDBTableCursor&, uint8_t* record,
                                                   int32_t fieldNo) {
    return Entry(record, fieldNo).Resolve();
}

TZDBTemporaryBlobEntry TZDBTemporaryTableData::Entry(const uint8_t* record, int32_t fieldNo) {
    // A link is resolved after this section is left: its source takes the base table's.
    std::lock_guard lock(Database().CriticalSection());
    return Blobs(10140).GetEntry(record, fieldNo);
}

void TZDBTemporaryTableData::SetBlobLink(uint8_t* record, int32_t fieldNo, const void* baseKey,
                                         const std::function<TMakeSource>& makeSource,
                                         const TZDBBlobLink& link) {
    std::lock_guard lock(Database().CriticalSection());
    TZDBTemporaryBlobStore& blobs = Blobs(10144);
    // Each base table, identified by baseKey, gets one source, made by makeSource only the first
    // time; the link stores that source's number.
    blobs.SetLink(record, fieldNo, blobs.SourceFor(baseKey, makeSource), link);
}

void TZDBTemporaryTableData::SetBlobBlock(TZDBTableCursor&, uint8_t* record, int32_t fieldNo,
                                          TZDBBlobValue value) {
    std::lock_guard lock(Database().CriticalSection());
    Blobs(10144).SetValue(record, fieldNo, value);
}

// Each call of the returned factory builds a new temporary table data for the given database and
// table name.
TZDBTableDataFactory ZDBTemporaryTableDataFactory() {
    return [](TZDBDatabaseData& database,
              const std::string& name) -> std::unique_ptr<IZDBDatabaseTable> {
        return std::make_unique<TZDBTemporaryTableData>(database, name);
    };
}
