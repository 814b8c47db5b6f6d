#include "engine/cursor/LocalCursor.h"

#include "engine/base/ZDBException.h"
#include "engine/cursor/LocalBLOBStream.h"
#include "engine/cursor/LocateExpression.h"
#include "engine/session/LocalSession.h"
#include "engine/storage/DatabaseData.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/tables/BlobReference.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/TableData.h"
#include "platform/os/OSTime.h"
#include "platform/text/CaseMap.h"

#include <algorithm>
#include <cstring>
#include <mutex>

// A table lock of a shared disk table held for one scope: released on every path unless it is
// handed on (Keep), and released at most once.
class TZDBLocalCursor::TLockHold {
public:
    TLockHold(TZDBDiskTableData* table, TZDBTableCursor& cursor, uint8_t kind)
        : table_(table), cursor_(cursor), kind_(kind) {}
    ~TLockHold() {
        try {
            Release();
        } catch (...) {
            // Released when the slot's locks go; an error here must not hide the first one.
        }
    }
    TLockHold(const TLockHold&) = delete;
    TLockHold& operator=(const TLockHold&) = delete;

    void Held() { held_ = true; }
    void Keep() { held_ = false; }
    void Release() {
        if (!held_) return;
        held_ = false;
        table_->UnlockTable(cursor_, kind_);
    }

private:
    TZDBDiskTableData* table_;
    TZDBTableCursor& cursor_;
    uint8_t kind_;
    bool held_ = false;
};

namespace {

// The table data's lock for one record operation.
class TTableDataLock {
public:
    explicit TTableDataLock(TZDBTableData& table) : table_(table) { table_.Lock(); }
    ~TTableDataLock() { table_.Unlock(); }
    TTableDataLock(const TTableDataLock&) = delete;
    TTableDataLock& operator=(const TTableDataLock&) = delete;

private:
    TZDBTableData& table_;
};

} // namespace

TZDBLocalCursor::TZDBLocalCursor(TZDBLocalSession& session)
    : TZDBCursor(session), localSession_(session) {}

TZDBLocalCursor::~TZDBLocalCursor() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the cursor is gone from its table all the same.
    }
}

TZDBDatabaseData& TZDBLocalCursor::Database() const {
    TZDBDatabaseData* data = localSession_.DatabaseData();
    if (!data) throw EZDBException("Database is not connected", 20304);
    return *data;
}

TZDBTableData& TZDBLocalCursor::Table() const {
    if (!tableData_) throw EZDBException("Nil pointer occured", 10003);
    return *tableData_;
}

bool TZDBLocalCursor::OnDisk() const {
    return dynamic_cast<TZDBDiskDatabaseData*>(&Database()) != nullptr;
}

TZDBDiskTableData* TZDBLocalCursor::SharedDiskTable() const {
    if (!localSession_.MultiUser()) return nullptr;
    return dynamic_cast<TZDBDiskTableData*>(tableData_);
}

void TZDBLocalCursor::PrepareTableCursor() {
    table_.Exclusive = settings_.Exclusive;
    table_.NoTemporaryFiles = settings_.NoTemporaryFiles;
    table_.ConnectionSlot = localSession_.ConnectionSlot();
}

TZDBTableData& TZDBLocalCursor::FindOrMakeTableData() {
    PrepareTableCursor();
    TZDBDatabaseData& database = Database();
    IZDBDatabaseTable* found = database.FindTableData(settings_.TableName);
    if (!found) found = &database.CreateTableData(settings_.TableName);
    auto* table = dynamic_cast<TZDBTableData*>(found);
    if (!table)
        throw EZDBException(10027, "Table not found, table name = %s", {settings_.TableName});
    return *table;
}

TZDBTableData& TZDBLocalCursor::ExistingTableData(int32_t existsCode, int32_t dataCode) {
    TZDBDatabaseData& database = Database();
    PrepareTableCursor();
    if (!database.TableExists(settings_.TableName))
        throw EZDBException(existsCode, "Table '%s' not found", {settings_.TableName});
    IZDBDatabaseTable* found = database.FindTableData(settings_.TableName);
    if (!found) found = &database.CreateTableData(settings_.TableName);
    auto* table = dynamic_cast<TZDBTableData*>(found);
    if (!table)
        throw EZDBException(dataCode, "Table not found, table name = %s", {settings_.TableName});
    return *table;
}

void TZDBLocalCursor::CreateTable(const TZDBFieldDefs& fields, const TZDBIndexDefs& indexes,
                                  const TZDBConstraintDefs& constraints) {
    TZDBDatabaseData& database = Database();
    std::lock_guard lock(database.CriticalSection());
    if (database.TableExists(settings_.TableName)) DeleteTable();
    TZDBTableData& table = FindOrMakeTableData();
    try {
        table.CreateTable(table_, fields, indexes, constraints);
    } catch (...) {
        Close();
        throw;
    }
}

void TZDBLocalCursor::DeleteTable() {
    TZDBDatabaseData& database = Database();
    std::lock_guard lock(database.CriticalSection());
    TZDBTableData& table = ExistingTableData(20132, 10027);
    const std::vector<int32_t> fieldIDs = FieldObjectIDs(table);
    table.DeleteTable(table_);
    // The session's last values of the table's counters go with it.
    for (int32_t id : fieldIDs)
        localSession_.DeleteSequenceValue(id);
}

std::vector<int32_t> TZDBLocalCursor::FieldObjectIDs(TZDBTableData& table) {
    std::vector<int32_t> ids;
    const auto collect = [&](const TZDBFieldDefs& fields) {
        for (int32_t i = 0; i < fields.Count(); ++i)
            ids.push_back(fields.GetFieldDef(i).ObjectID);
    };
    if (table.HasManagers()) {
        collect(table.FieldManager().Fields());
        return ids;
    }
    // A table nobody has open has no definitions in memory: a short open reads them.
    try {
        TZDBLocalCursor reader(localSession_);
        reader.Settings().TableName = settings_.TableName;
        reader.Open(nullptr, nullptr, nullptr);
        collect(reader.TableFieldDefs());
    } catch (const EZDBException&) {
        // A table too damaged to open can still be deleted; it has no counters to forget then.
    }
    return ids;
}

void TZDBLocalCursor::EmptyTable() {
    TZDBDatabaseData& database = Database();
    std::lock_guard lock(database.CriticalSection());
    ExistingTableData(20133, 10073).EmptyTable(table_);
}

void TZDBLocalCursor::RenameTable(const std::string& newName) {
    TZDBDatabaseData& database = Database();
    std::lock_guard lock(database.CriticalSection());
    TZDBTableData& table = ExistingTableData(20134, 10151);
    if (newName == settings_.TableName)
        throw EZDBException(30452, "Cannot rename table '%s' into itself", {newName});
    // Another spelling of the same name is no clash with the table itself.
    if (!AnsiSameText(newName, settings_.TableName) && database.TableExists(newName))
        throw EZDBException(30451, "Table %s already exists", {newName});
    table.RenameTable(table_, newName);
    settings_.TableName = newName;
}

void TZDBLocalCursor::InitFieldDefs() {
    TZDBTableData& table = Table();
    std::lock_guard lock(table.Database().CriticalSection());
    AssignFieldDefs(table.FieldManager().Fields(), table.ConstraintManager().Constraints());
}

void TZDBLocalCursor::RefreshDefinitions() {
    TZDBTableData& table = Table();
    std::lock_guard lock(table.Database().CriticalSection());
    AssignIndexDefs(table.IndexManager().Indexes());
    AssignFieldDefs(table.FieldManager().Fields(), table.ConstraintManager().Constraints());
    // The current index may have gone or changed its id.
    SetIndexName(indexName_);
}

void TZDBLocalCursor::Open(const TZDBFieldDefs* fields, const TZDBIndexDefs* indexes,
                           const TZDBConstraintDefs* constraints) {
    if (open_) return;
    TZDBDatabaseData& database = Database();
    std::lock_guard lock(database.CriticalSection());
    TZDBTableData* table = nullptr;
    if (IZDBDatabaseTable* found = database.FindTableData(settings_.TableName))
        table = dynamic_cast<TZDBTableData*>(found);
    PrepareTableCursor();
    if (!table) {
        if (!OnDisk()) {
            if (!settings_.CreateIfMissing)
                throw EZDBException(10028, "Table not found, table name = %s",
                                    {settings_.TableName});
            TZDBTableData& made = FindOrMakeTableData();
            const TZDBFieldDefs noFields;
            const TZDBIndexDefs noIndexes;
            const TZDBConstraintDefs noConstraints;
            made.CreateTable(table_, fields ? *fields : noFields, indexes ? *indexes : noIndexes,
                             constraints ? *constraints : noConstraints);
            table = &made;
        } else {
            table = &FindOrMakeTableData();
        }
    }
    table->OpenForCursor(table_);
    tableData_ = table;
    try {
        InitFieldDefs();
        AssignIndexDefs(table->IndexManager().Indexes());
        SetIndexName(indexName_);
    } catch (...) {
        table->CloseForCursor(table_);
        tableData_ = nullptr;
        throw;
    }
    table_.BeforeFirst = true;
    table_.AfterLast = false;
    blobs_.clear();
    InvalidateRecordBitmap();
    // A database opened read-only makes every table read-only.
    if (database.ReadOnly()) settings_.ReadOnly = true;
    open_ = true;
}

void TZDBLocalCursor::Close() {
    if (!open_) return;
    TZDBTableData& table = Table();
    std::lock_guard lock(table.Database().CriticalSection());
    open_ = false;
    blobs_.clear();
    ReleaseEditLocks();
    tableData_ = nullptr;
    table.CloseForCursor(table_);
    // A table made for this cursor on open lives only as long as the cursor.
    if (settings_.CreateIfMissing && (settings_.InMemory || settings_.Temporary))
        table.DeleteTable(table_);
    ClearDefinitions();
    editImage_.clear();
}

void TZDBLocalCursor::LockTableData() {
    Table().Lock();
}

void TZDBLocalCursor::UnlockTableData() {
    Table().Unlock();
}

bool TZDBLocalCursor::LockTable(uint8_t kind, int32_t tries, int32_t delayMs, bool) {
    auto* disk = dynamic_cast<TZDBDiskTableData*>(&Table());
    if (!disk) return true;
    return disk->LockTable(table_, kind, static_cast<uint32_t>(std::max(delayMs, 0)),
                           static_cast<uint32_t>(std::max(tries, 1)));
}

void TZDBLocalCursor::UnlockTable(uint8_t kind, bool) {
    if (auto* disk = dynamic_cast<TZDBDiskTableData*>(&Table())) disk->UnlockTable(table_, kind);
}

void TZDBLocalCursor::RenameField(const std::string& oldName, const std::string& newName) {
    Table().RenameField(table_, oldName, newName);
    RefreshDefinitions();
}

void TZDBLocalCursor::GetIndexDefs(TZDBIndexDefs& indexes) {
    RefreshDefinitions();
    TZDBCursor::GetIndexDefs(indexes);
}

void TZDBLocalCursor::AddIndex(const TZDBIndexDef& index) {
    TZDBTableData& table = Table();
    std::lock_guard lock(table.Database().CriticalSection());
    if (table.IndexManager().Indexes().IndexExists(index.Name))
        throw EZDBException(20022, "Cannot create index '%s'. Index already exists", {index.Name});
    table.AddIndex(table_, index, false);
    RefreshDefinitions();
}

void TZDBLocalCursor::DeleteIndex(const std::string& name) {
    TZDBTableData& table = Table();
    std::lock_guard lock(table.Database().CriticalSection());
    const TZDBIndexDef* index = table.IndexManager().Indexes().FindIndex(name);
    if (!index) throw EZDBException(20021, "Cannot delete index '%s'. Index not found", {name});
    table.DropIndex(table_, index->ObjectID, false);
    RefreshDefinitions();
}

void TZDBLocalCursor::DeleteAllIndexes() {
    TZDBTableData& table = Table();
    std::lock_guard lock(table.Database().CriticalSection());
    const TZDBIndexDefs& indexes = table.IndexManager().Indexes();
    while (indexes.Count() > 0)
        table.DropIndex(table_, indexes.GetIndexDef(indexes.Count() - 1).ObjectID, false);
    RefreshDefinitions();
}

void TZDBLocalCursor::FindOrCreateIndex(const std::vector<std::string>& fieldNames,
                                        const std::vector<std::string>& directions,
                                        const std::vector<std::string>& cases,
                                        std::string& indexName) {
    TZDBTableData& table = Table();
    std::lock_guard lock(table.Database().CriticalSection());
    const int32_t id = table.FindOrCreateTemporaryIndex(table_, fieldNames, directions, cases);
    indexName = table.IndexManager().GetIndexDef(id).Name;
    RefreshDefinitions();
}

bool TZDBLocalCursor::IndexExists(const std::vector<std::string>& fieldNames,
                                  const std::vector<std::string>& directions,
                                  const std::vector<std::string>& cases) {
    TZDBTableData& table = Table();
    std::lock_guard lock(table.Database().CriticalSection());
    return table.IndexManager().Indexes().FindIndexForFields(&fieldNames, &directions, &cases,
                                                             table.FieldManager().Fields(),
                                                             localSession_.SessionID()) != -1;
}

void TZDBLocalCursor::CopyFieldValue(int32_t fieldNo, TZDBCursor& target, int32_t targetFieldNo) {
    const TZDBFieldDef& source = CheckedField(fieldNo, 10501);
    if (targetFieldNo < 0 || targetFieldNo >= target.FieldDefs().Count())
        throw EZDBException(10502, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {targetFieldNo, target.FieldDefs().Count()});
    const int32_t targetTableNo = target.TableFieldNo(targetFieldNo);
    const TZDBFieldDef& into = target.TableFieldDefs().GetFieldDef(targetTableNo);
    uint8_t* from = Buffer();
    uint8_t* to = target.Buffer();
    if (!from || !to) throw EZDBException("Nil pointer occured", 10501);
    const int32_t sourceTableNo = TableFieldNo(fieldNo);
    if (IsBaseBlobType(source.BaseFieldType)) {
        auto* local = dynamic_cast<TZDBLocalCursor*>(&target);
        if (!local || !IsBaseBlobType(into.BaseFieldType))
            throw EZDBException(10502, "Invalid field number - FieldNo = %d, FieldCount = %d",
                                {targetFieldNo, target.FieldDefs().Count()});
        const uint32_t cachedBefore = BlobItemHandle(from, sourceTableNo);
        TZDBBlobValue value = Table().GetBlobBlock(table_, from, sourceTableNo);
        // The copy shares the stored bytes; a value loaded only for it need not stay cached.
        if (cachedBefore == 0)
            ReleaseLoadedValue(from, sourceTableNo, BlobItemHandle(from, sourceTableNo));
        local->Table().SetBlobBlock(local->table_, to, targetTableNo, std::move(value));
        return;
    }
    if (source.BaseFieldType == into.BaseFieldType &&
        source.MemoryDataSize == into.MemoryDataSize) {
        const bool isNull = ::IsFieldNull(from, sourceTableNo);
        ::SetFieldNull(to, targetTableNo, isNull);
        std::memcpy(to + into.MemoryOffset, from + source.MemoryOffset,
                    static_cast<size_t>(source.MemoryDataSize));
        return;
    }
    target.SetFieldValue(targetFieldNo, GetFieldValue(fieldNo, 10501), 10502);
}

void TZDBLocalCursor::InitRecord(uint8_t* buffer, bool applyDefaults) {
    if (!buffer) throw EZDBException("Nil pointer occured", 10003);
    std::memset(buffer, 0, static_cast<size_t>(dataSize_));
    for (int32_t i = 0; i < tableFieldDefs_.Count(); ++i)
        ::SetFieldNull(buffer, i, true);
    if (applyDefaults && !settings_.Temporary) Table().FieldManager().ApplyDefaults(buffer);
}

void TZDBLocalCursor::FreeRecordBuffer(uint8_t*& buffer) {
    if (buffer && tableData_) tableData_->FreeRecordBlobs(table_, buffer);
    TZDBCursor::FreeRecordBuffer(buffer);
}

int64_t TZDBLocalCursor::GetRecordCount() {
    return Table().GetRecordCount(table_);
}

int32_t TZDBLocalCursor::GetRecord(TZDBGetRecordMode mode) {
    const int32_t result = Table().GetRecord(table_, mode);
    if (result == grrFound) SetBookmark(Buffer(), table_.RecordID, bfCurrent);
    return result;
}

void TZDBLocalCursor::SetRecNo(int64_t recNo) {
    Table().SetRecNo(table_, recNo);
}

int64_t TZDBLocalCursor::GetRecNo() {
    return Table().GetRecNo(table_);
}

void TZDBLocalCursor::First() {
    table_.BeforeFirst = true;
    table_.AfterLast = false;
}

void TZDBLocalCursor::Last() {
    table_.BeforeFirst = false;
    table_.AfterLast = true;
}

void TZDBLocalCursor::Insert() {}

uint8_t TZDBLocalCursor::EditLockKind() const {
    return localSession_.InTransaction() ? uint8_t(tlkTransactionEditLock) : uint8_t(tlkEditLock);
}

bool TZDBLocalCursor::ReadStored(const TZDBRecordID& id, uint8_t* buffer) {
    return Table().RecordManager().ReadRecord(localSession_.SessionID(), id, buffer);
}

bool TZDBLocalCursor::SameStored(const uint8_t* a, const uint8_t* b) const {
    const int32_t bitmap = tableFieldDefs_.NullBitmapSize();
    if (std::memcmp(a, b, static_cast<size_t>(bitmap)) != 0) return false;
    for (int32_t i = 0; i < tableFieldDefs_.Count(); ++i) {
        const TZDBFieldDef& field = tableFieldDefs_.GetFieldDef(i);
        // A BLOB slot holds the stored reference and then the buffer's own cache reference.
        if (std::memcmp(a + field.MemoryOffset, b + field.MemoryOffset,
                        static_cast<size_t>(field.DataSize)) != 0)
            return false;
    }
    return true;
}

TZDBRecordID TZDBLocalCursor::PositionFromBuffer() {
    const TZDBRecordID id = BookmarkOf(Buffer(), BookmarkOffset());
    SetRecordID(id);
    return id;
}

void TZDBLocalCursor::Edit() {
    SetResult(crOK);
    if (settings_.Temporary) return SetResult(crUpdateTemporary);
    if (!Buffer()) throw EZDBException("Nil pointer occured", 10003);
    const TZDBRecordID id = PositionFromBuffer();
    editImage_.assign(Buffer(), Buffer() + dataSize_);
    TZDBDiskTableData* shared = SharedDiskTable();
    if (!shared) return;
    const uint8_t kind = EditLockKind();
    TLockHold tableLock(shared, table_, kind);
    if (!shared->LockTable(table_, kind, LockWaits.EditTable.WaitMs, LockWaits.EditTable.Tries))
        return SetResult(crTableLocked);
    tableLock.Held();
    if (!shared->LockRecord(table_, id, LockWaits.Record.WaitMs, LockWaits.Record.Tries))
        return SetResult(crRecordLocked);
    bool recordHeld = true;
    try {
        const std::vector<uint8_t> kept(Buffer(), Buffer() + dataSize_);
        TTableDataLock dataLock(Table());
        int32_t code = crOK;
        if (!ReadStored(id, Buffer()))
            code = crUpdateDeleted;
        else if (!SameStored(Buffer(), kept.data()))
            code = crUpdateModified;
        if (code != crOK) {
            std::memcpy(Buffer(), kept.data(), kept.size());
            editImage_.clear();
            recordHeld = false;
            shared->UnlockRecord(table_, id);
            return SetResult(code);
        }
    } catch (...) {
        if (recordHeld) shared->UnlockRecord(table_, id);
        throw;
    }
    tableLock.Keep();
    editLocked_ = true;
    editRecord_ = id;
    editTableKind_ = kind;
}

void TZDBLocalCursor::ReleaseEditLocks() {
    if (!editLocked_) return;
    editLocked_ = false;
    TZDBDiskTableData* shared = dynamic_cast<TZDBDiskTableData*>(tableData_);
    if (!shared) return;
    TLockHold tableLock(shared, table_, editTableKind_);
    tableLock.Held();
    shared->UnlockRecord(table_, editRecord_);
    // Inside a transaction the transaction edit lock stays until its end.
    if (editTableKind_ == tlkTransactionEditLock) tableLock.Keep();
}

bool TZDBLocalCursor::LockTablePaused(uint8_t kind, const TZDBTableLockWait& wait) {
    auto* shared = SharedDiskTable();
    for (uint32_t attempt = 0; attempt < wait.Tries; ++attempt) {
        if (attempt > 0) OSSleep(wait.WaitMs);
        if (shared->LockTable(table_, kind, wait.WaitMs, 1)) return true;
    }
    return false;
}

bool TZDBLocalCursor::LockForChange(TLockHold& hold, uint8_t kind, const TZDBTableLockWait& wait) {
    if (!LockTablePaused(kind, wait)) return false;
    hold.Held();
    // Inside a transaction the lock belongs to the transaction until it ends.
    if (localSession_.InTransaction()) hold.Keep();
    return true;
}

uint8_t TZDBLocalCursor::ChangeLockKind() const {
    return localSession_.InTransaction() ? uint8_t(tlkTransactionEditLock)
                                         : uint8_t(tlkCommitWriteLock);
}

void TZDBLocalCursor::Post(bool inserting) {
    SetResult(crOK);
    if (!Buffer()) throw EZDBException("Nil pointer occured", 10003);
    TZDBDiskTableData* shared = SharedDiskTable();
    const uint8_t kind = ChangeLockKind();
    TLockHold tableLock(shared, table_, kind);
    if (shared && !LockForChange(tableLock, kind, LockWaits.PostTable))
        return SetResult(crTableLocked);
    const int32_t code = PostRecord(inserting);
    SetResult(code, code == crOtherError ? resultText_ : std::string());
    if (!inserting && code != crOtherError) {
        ReleaseEditLocks();
        editImage_.clear();
    }
}

int32_t TZDBLocalCursor::PostRecord(bool inserting) {
    TZDBTableData& table = Table();
    TTableDataLock dataLock(table);
    IZDBTableSession& session = localSession_;
    std::vector<uint8_t> stored(static_cast<size_t>(dataSize_));
    TZDBRecordID id;
    if (!inserting) {
        id = PositionFromBuffer();
        if (!ReadStored(id, stored.data())) return crUpdateDeleted;
    }
    try {
        if (inserting) {
            if (auto* disk = dynamic_cast<TZDBDiskTableData*>(&table))
                disk->RefreshState(session.SessionID());
            table.FieldManager().AssignAutoincValues(&session, Buffer());
        }
        ClearTextTails(Buffer());
        if (!settings_.Temporary)
            table.CheckConstraints(table_, inserting ? nullptr : stored.data(), true);
    } catch (const EZDBException& e) {
        resultText_ = e.Message();
        return crOtherError;
    }
    FreeBlobs(true);
    if (inserting) {
        if (!table.InsertRecord(table_)) return crInsertError;
        SetBookmark(Buffer(), table_.RecordID, bfInserted);
        return crOK;
    }
    const uint8_t* image = oldBuffer_;
    if (!image && !editImage_.empty()) image = editImage_.data();
    if (image && !SameStored(stored.data(), image)) return crUpdateModified;
    return table.UpdateRecord(table_) ? crOK : crUpdateError;
}

void TZDBLocalCursor::Delete() {
    SetResult(crOK);
    if (!Buffer()) throw EZDBException("Nil pointer occured", 10003);
    TZDBDiskTableData* shared = SharedDiskTable();
    const uint8_t kind = ChangeLockKind();
    TLockHold tableLock(shared, table_, kind);
    const TZDBRecordID id = PositionFromBuffer();
    if (shared) {
        if (!LockForChange(tableLock, kind, LockWaits.DeleteTable)) return SetResult(crTableLocked);
        if (!shared->LockRecord(table_, id, LockWaits.Record.WaitMs, LockWaits.Record.Tries))
            return SetResult(crRecordLocked);
    }
    int32_t code = crOK;
    try {
        code = DeleteRecord();
    } catch (...) {
        if (shared) shared->UnlockRecord(table_, id);
        throw;
    }
    if (shared) shared->UnlockRecord(table_, id);
    SetResult(code);
    // The cursor moved on to a neighbour, whose record the buffer now holds.
    if (code == crOK && !table_.BeforeFirst && !table_.AfterLast)
        SetBookmark(Buffer(), table_.RecordID, bfCurrent);
}

int32_t TZDBLocalCursor::DeleteRecord() {
    if (settings_.Temporary) return crDeleteTemporary;
    TZDBTableData& table = Table();
    TTableDataLock dataLock(table);
    std::vector<uint8_t> stored(static_cast<size_t>(dataSize_));
    if (!ReadStored(table_.RecordID, stored.data())) return crDeleteDeleted;
    ClearTextTails(Buffer());
    if (!SameStored(stored.data(), Buffer())) return crDeleteModified;
    return table.DeleteRecord(table_) ? crOK : crDeleteError;
}

void TZDBLocalCursor::Cancel(bool inserting) {
    SetResult(crOK);
    FreeBlobs(true);
    if (Buffer() && tableData_) tableData_->FreeRecordBlobs(table_, Buffer());
    if (!inserting) ReleaseEditLocks();
    editImage_.clear();
}

void TZDBLocalCursor::SetSearchConditions(const std::vector<std::string>& fieldNames,
                                          const std::vector<std::string>& directions,
                                          const std::vector<std::string>& cases) {
    std::string name;
    FindOrCreateIndex(fieldNames, directions, cases, name);
    SetIndexName(name);
    searchConditionCount_ = static_cast<int32_t>(fieldNames.size());
    InvalidateRecordBitmap();
}

void TZDBLocalCursor::SetFilter(const std::string&, bool, bool) {
    throw EZDBException(30900, "%s needs the expression layer, which is not available yet",
                        {"A filter text"});
}

void TZDBLocalCursor::ClearFilter() {
    InvalidateRecordBitmap();
}

bool TZDBLocalCursor::Locate(const std::string& keyFields,
                             const std::vector<TZDBVariant>& keyValues,
                             const TZDBLocateOptions& options) {
    std::vector<int32_t> fieldNos;
    size_t start = 0;
    while (start <= keyFields.size()) {
        const size_t end = std::min(keyFields.find(';', start), keyFields.size());
        std::string name = keyFields.substr(start, end - start);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        start = end + 1;
        if (name.empty()) continue;
        const int32_t fieldNo = fieldDefs_.IndexOfName(name);
        if (fieldNo < 0) throw EZDBException(10323, "Cannot find field %s", {name});
        fieldNos.push_back(TableFieldNo(fieldNo));
    }
    if (fieldNos.size() != keyValues.size())
        throw EZDBException(10321, "Error - different lists length. L1 = %d, L2 = %d",
                            {fieldNos.size(), keyValues.size()});
    TZDBLocateExpression condition(tableFieldDefs_, std::move(fieldNos), keyValues,
                                   options.CaseInsensitive, options.PartialKey);
    return LocateFirst(condition);
}

bool TZDBLocalCursor::LocateValue(int32_t fieldNo, const TZDBVariant& value,
                                  const TZDBLocateOptions& options) {
    CheckedField(fieldNo, 10004);
    TZDBLocateExpression condition(tableFieldDefs_, {TableFieldNo(fieldNo)}, {value},
                                   options.CaseInsensitive, options.PartialKey);
    return LocateFirst(condition);
}

bool TZDBLocalCursor::TakeReadLock(TLockHold& hold) {
    TZDBDiskTableData* shared = SharedDiskTable();
    if (!shared) return true;
    if (!shared->LockTable(table_, tlkReadLock, LockWaits.Read.WaitMs, LockWaits.Read.Tries))
        return false;
    hold.Held();
    return true;
}

bool TZDBLocalCursor::LocateFirst(IZDBScanExpression& condition) {
    TZDBTableData& table = Table();
    if (!Buffer()) throw EZDBException("Nil pointer occured", 10003);
    TZDBDiskTableData* shared = SharedDiskTable();
    TLockHold readLock(shared, table_, tlkReadLock);
    if (!TakeReadLock(readLock)) throw EZDBException("Table is locked", 20215);
    TTableDataLock dataLock(table);
    if (shared) shared->RefreshState(localSession_.SessionID());
    // The restrictions the cursor has (range, filter) hold for the search as well.
    if (!table.LocateRecord(table_, condition)) return false;
    SetBookmark(Buffer(), table_.RecordID, bfCurrent);
    return true;
}

bool TZDBLocalCursor::GotoKey(bool nearest) {
    TZDBTableData& table = Table();
    TLockHold readLock(SharedDiskTable(), table_, tlkReadLock);
    if (!TakeReadLock(readLock)) throw EZDBException("Table is locked", 20215);
    if (searchKey_.empty()) return false;
    TZDBRangeBound key;
    key.KeyRecord = searchKey_.data();
    key.KeyFieldCount = searchKeyFieldCount_;
    key.PartialKey = searchKeyPartial_;
    key.Operator = nearest ? soGreaterOrEqual : soEqual;
    if (!table.FindKey(table_, key)) return false;
    SetBookmark(Buffer(), table_.RecordID, bfCurrent);
    return true;
}

TStream* TZDBLocalCursor::OpenBlob(bool inserting, bool editing, bool browsing, int32_t mode,
                                   int32_t fieldNo) {
    TZDBTableData& table = Table();
    if (!Buffer()) throw EZDBException("Nil pointer occured", 10003);
    if (fieldNo < 0 || fieldNo >= tableFieldDefs_.Count())
        throw EZDBException(10114, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, tableFieldDefs_.Count()});
    TLockHold readLock(SharedDiskTable(), table_, tlkReadLock);
    if (!TakeReadLock(readLock)) return nullptr;
    TTableDataLock dataLock(table);
    const bool writing = mode == bomWrite || mode == bomReadWrite;
    if (writing) {
        for (const auto& open : blobs_)
            if (open->FieldNo() == fieldNo && open->ForWriting())
                throw EZDBException(10115,
                                    "BLOB field already opened. FieldNo = %d, FieldName = %s",
                                    {fieldNo, tableFieldDefs_.GetFieldDef(fieldNo).Name});
    }
    if (browsing && !inserting && !editing && blobs_.empty()) {
        const TZDBRecordID id = PositionFromBuffer();
        if (!ReadStored(id, Buffer())) return nullptr;
    }
    const bool wantValue = mode != bomWrite && !inserting && !::IsFieldNull(Buffer(), fieldNo);
    const uint32_t cachedBefore = BlobItemHandle(Buffer(), fieldNo);
    auto stream = std::make_unique<TZDBLocalBLOBStream>(
        table.OpenBlobStream(table_, Buffer(), fieldNo, wantValue), fieldNo, mode, Buffer());
    if (!writing && cachedBefore == 0) stream->SetLoadedItem(BlobItemHandle(Buffer(), fieldNo));
    blobs_.push_back(std::move(stream));
    return blobs_.back().get();
}

uint32_t TZDBLocalCursor::BlobItemHandle(const uint8_t* record, int32_t fieldNo) const {
    return TZDBBlobReference::LoadHandle(record +
                                         tableFieldDefs_.GetFieldDef(fieldNo).MemoryOffset);
}

void TZDBLocalCursor::ReleaseLoadedValue(uint8_t* record, int32_t fieldNo, uint32_t loaded) {
    // A value written meanwhile has an item of its own (a new handle): that one stays.
    if (loaded != 0 && BlobItemHandle(record, fieldNo) == loaded)
        Table().FreeBlobValue(table_, record, fieldNo);
}

void TZDBLocalCursor::CloseBlob(int32_t fieldNo) {
    TZDBTableData& table = Table();
    TTableDataLock dataLock(table);
    for (auto it = blobs_.begin(); it != blobs_.end();) {
        TZDBLocalBLOBStream& blob = **it;
        if (blob.FieldNo() != fieldNo) {
            ++it;
            continue;
        }
        // Dropped from the list whatever happens to its content.
        std::unique_ptr<TZDBLocalBLOBStream> closing = std::move(*it);
        it = blobs_.erase(it);
        if (closing->ForWriting() && closing->Modified())
            table.TakeBlobStreamValue(table_, closing->Record(), fieldNo, closing->FieldStream());
        else
            ReleaseLoadedValue(closing->Record(), fieldNo, closing->LoadedItem());
    }
}

void TZDBLocalCursor::FreeBlobs(bool writeOnly) {
    std::erase_if(blobs_, [&](const auto& blob) { return !writeOnly || blob->ForWriting(); });
}

int64_t TZDBLocalCursor::GetLastSequenceValue(int32_t fieldNo) {
    TZDBTableData& table = Table();
    CheckedField(fieldNo, 10004);
    if (!dynamic_cast<TZDBDiskTableData*>(&table)) return 0;
    std::lock_guard lock(table.Database().CriticalSection());
    return table.FieldManager().LastSessionValue(&localSession_, TableFieldNo(fieldNo));
}

void TZDBLocalCursor::BeginBatch() {
    if (!localSession_.InTransaction()) table_.ImplicitBatch = true;
}

void TZDBLocalCursor::CommitBatch() {
    if (localSession_.InTransaction() || !table_.ImplicitBatch) return;
    table_.ImplicitBatch = false;
    Table().CommitSession(localSession_);
}

void TZDBLocalCursor::RollbackBatch() {
    if (localSession_.InTransaction() || !table_.ImplicitBatch) return;
    table_.ImplicitBatch = false;
    Table().RollbackSessionChanges(localSession_);
}

bool TZDBLocalCursor::CheckConstraints(bool raise) {
    return Table().CheckConstraints(table_, nullptr, raise);
}
