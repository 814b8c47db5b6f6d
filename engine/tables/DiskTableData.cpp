// The disk table data: creating, opening, closing, emptying, renaming and deleting a table, and
// its metadata and state files.
#include "engine/tables/DiskTableData.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryStream.h"
#include "engine/storage/DatabaseHeader.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/TemporaryPageManager.h"
#include "engine/tables/DiskBlobManager.h"
#include "engine/tables/DiskRecordManager.h"
#include "engine/tables/DiskTablesLock.h"
#include "engine/tables/TableSession.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>

namespace {

// The page manager's system session: creating, deleting and renaming a table change pages in it
// and commit it directly, apart from any user's session.
constexpr int32_t SystemSession = TZDBPageManager::SystemSession;
// Files older than this have no owner in their record pages' headers.
constexpr double OwnerCheckVersion = 2.99;

// Raised when the stored metadata or state fails a check: a short read of the page roots, a root
// out of range, or a state of the wrong size.
[[noreturn]] void InvalidState() {
    throw EZDBException("Invalid table header data", 20164);
}

// Copies the stream's whole content, by its size rather than its position, so a stream just
// written can be handed over without rewinding.
std::vector<uint8_t> StreamBytes(TZDBMemoryStream& stream) {
    const uint8_t* bytes = stream.Memory();
    return std::vector<uint8_t>(bytes, bytes + stream.GetSize());
}

// The index and constraint definitions in memory before a change, put back when the change
// cannot be stored (temporary indexes are kept with the others).
class TDefinitionsSnapshot {
public:
    // Must be built before the change: it copies the index definitions and serializes the
    // constraints as they stand now.
    TDefinitionsSnapshot(TZDBBaseIndexManager& indexes, TZDBBaseConstraintManager& constraints)
        : indexes_(indexes), constraints_(constraints) {
        savedIndexes_.Assign(indexes.Indexes());
        constraints.SaveToStream(savedConstraints_);
    }
    // Rewinds the saved constraints first, so the stream is read from its start even if it was
    // read before.
    void Restore() const {
        indexes_.AssignIndexDefs(savedIndexes_);
        savedConstraints_.SetPosition(0);
        constraints_.LoadFromStream(savedConstraints_);
    }

private:
    TZDBBaseIndexManager& indexes_;
    TZDBBaseConstraintManager& constraints_;
    TZDBIndexDefs savedIndexes_;
    mutable TZDBMemoryStream savedConstraints_;
};

// A step of putting a table back after a failed change: its own failure must not hide the error
// that made it necessary.
void Attempt(const std::function<void()>& step) noexcept {
    // Swallows every exception, so a failing clean-up step never replaces the exception being
    // rethrown.
    try {
        step();
    } catch (...) {
    }
}

} // namespace

// Marks the table as working on itself (deleting, renaming) for the scope, so that its own
// open does not ask for the tables lock it already holds.
class TZDBDiskTableData::TSelfOperation {
public:
    // std::exchange sets the flag and keeps its earlier value, which the destructor puts back, so
    // nested scopes leave it as they found it.
    explicit TSelfOperation(bool& flag) : flag_(flag), previous_(std::exchange(flag, true)) {}
    ~TSelfOperation() { flag_ = previous_; }
    TSelfOperation(const TSelfOperation&) = delete;
    TSelfOperation& operator=(const TSelfOperation&) = delete;

private:
    bool& flag_;
    bool previous_;
};

// The table data base and the table's files both work on the database's own page manager.
TZDBDiskTableData::TZDBDiskTableData(TZDBDiskDatabaseData& database, std::string tableName)
    : TZDBTableData(database, std::move(tableName), database.PageManager()), disk_(database),
      files_(database.PageManager()) {}

TZDBDiskTableData::~TZDBDiskTableData() = default;

TZDBPageManager& TZDBDiskTableData::SystemPages() const {
    return Pages();
}

// Valid only once CreateRecordManager has run; the record manager it sets is always a disk one.
TZDBDiskRecordManager& TZDBDiskTableData::DiskRecords() const {
    return static_cast<TZDBDiskRecordManager&>(RecordManager());
}

TZDBDiskBlobManager& TZDBDiskTableData::Blobs() const {
    // Raised before CreateStorageManagers has run or after Unload has reset the BLOB manager.
    if (!blobs_) throw EZDBException("Nil pointer occured", 10003);
    return *blobs_;
}

// The record manager comes first because the BLOB manager is built from RecordManager().
void TZDBDiskTableData::CreateStorageManagers() {
    CreateRecordManager();
    blobs_ =
        std::make_unique<TZDBDiskBlobManager>(Pages(), FieldManager(), RecordManager(), ObjectID());
}

// A root of -1 means no BLOB page index was ever made: CreateTable makes one only when
// CheckBlobBlockSizes holds.
void TZDBDiskTableData::DeleteAllBlobs(int32_t session, bool drop) {
    // A table without BLOB fields has no values to look for.
    if (Blobs().BlobPageIndexRoot() != -1) Blobs().DeleteAllBlobs(session, drop);
}

void TZDBDiskTableData::StoreBlobs(TZDBTableCursor& cursor, uint8_t* record) {
    Blobs().StoreModifiedBlobs(SessionOf(cursor).SessionID(), record);
}

void TZDBDiskTableData::DeleteBlobs(TZDBTableCursor& cursor, const uint8_t* record) {
    Blobs().DeleteRecordBlobs(SessionOf(cursor).SessionID(), record);
}

void TZDBDiskTableData::CreateRecordManager() {
    auto records =
        std::make_unique<TZDBDiskRecordManager>(Pages(), FieldManager().Fields(), ObjectID());
    // The owner check is off for files older than OwnerCheckVersion and while the database is
    // repaired, as the record manager's contract allows.
    records->SetCheckOwner(disk_.FormatVersion() >= OwnerCheckVersion && !disk_.RepairMode());
    SetRecordManager(std::move(records));
}

// Layout: fields, indexes, constraints, then 8 bytes holding the record page index root and the
// BLOB page index root, little-endian; ReadMetaData reads them in this order, so both must change
// together.
void TZDBDiskTableData::WriteMetaData(int32_t session) {
    TZDBMemoryStream stream;
    FieldManager().Fields().SaveToStream(stream);
    IndexManager().SaveToStream(stream);
    ConstraintManager().SaveToStream(stream);
    uint8_t roots[8];
    zdb::StoreLE(roots, DiskRecords().PageIndex().RootPageNo());
    zdb::StoreLE(roots + 4, Blobs().BlobPageIndexRoot());
    stream.Write(roots, sizeof roots);
    files_.WriteMetaData(session, StreamBytes(stream));
}

// The fields are set before CreateStorageManagers, so the new record manager lays its record out
// from the loaded fields, not empty ones.
void TZDBDiskTableData::ReadMetaData(int32_t session) {
    const std::vector<uint8_t> content = files_.ReadMetaData(session);
    TZDBMemoryStream stream;
    stream.Write(content.data(), static_cast<int32_t>(content.size()));
    stream.SetPosition(0);
    TZDBFieldDefs fields;
    fields.LoadFromStream(stream);
    FieldManager().SetFields(fields);
    IndexManager().LoadFromStream(stream);
    ConstraintManager().LoadFromStream(stream);
    uint8_t roots[8];
    if (stream.Read(roots, sizeof roots) != sizeof roots) InvalidState();
    const int32_t recordRoot = zdb::LoadLE<int32_t>(roots);
    const int32_t blobRoot = zdb::LoadLE<int32_t>(roots + 4);
    const int32_t pageCount = disk_.PageManager().StoredPageCount();
    // The record root must lie in 1..pageCount-1; the BLOB root is -1 or in that range. With 100
    // stored pages, a record root of 100 or a BLOB root of 0 is rejected.
    if (recordRoot <= 0 || recordRoot >= pageCount || blobRoot < -1 || blobRoot == 0 ||
        blobRoot >= pageCount)
        InvalidState();
    CreateStorageManagers();
    // The roots are applied to the fresh managers only after both passed the check.
    DiskRecords().PageIndex().SetRootPageNo(recordRoot);
    Blobs().SetBlobPageIndexRoot(blobRoot);
}

// The autoincrement values first, then the record manager's change counter and record count;
// ReloadState checks the size this gives.
void TZDBDiskTableData::WriteState(int32_t session) {
    TZDBMemoryStream stream;
    FieldManager().WriteAutoincValues(stream);
    DiskRecords().WriteState(stream);
    files_.WriteState(session, StreamBytes(stream));
}

// State writes are deferred only when no other process shares the database.
bool TZDBDiskTableData::DefersStateWrites() const {
    return !disk_.MultiUser();
}

void TZDBDiskTableData::ReloadState(int32_t session) {
    // A transaction's changes not written yet: the file's state is older than the one here.
    if (Database().HasDeferred(this)) return;
    // Read from the table's state file even when the database is shared, so another process's
    // changes are seen.
    const std::vector<uint8_t> content = files_.ReadState(session);
    // The autoincrement values of every field, the change counter and the record count.
    const size_t expected = 4 + 8 * static_cast<size_t>(FieldManager().Fields().Count()) + 8;
    // With 3 fields the state must be 4 + 24 + 8 = 36 bytes; any other size is damage.
    if (content.size() != expected) InvalidState();
    TZDBMemoryStream stream;
    stream.Write(content.data(), static_cast<int32_t>(content.size()));
    stream.SetPosition(0);
    FieldManager().ReadAutoincValues(stream);
    DiskRecords().ReadState(stream);
    // Kept as the counter last read from the file.
    storedChangeCounter_ = DiskRecords().ChangeCounter;
    // In a shared database the counter is also handed to the page manager's DTPC() as this table's
    // stamp for the session.
    if (disk_.MultiUser())
        disk_.PageManager().DTPC().SetTableStamp(session, this, storedChangeCounter_);
}

void TZDBDiskTableData::RefreshState(int32_t session) {
    std::lock_guard lock(Database().CriticalSection());
    // A table with no managers is not open and has no state to reload.
    if (HasManagers()) ReloadState(session);
}

void TZDBDiskTableData::Load(int32_t session) {
    // Looked up before the try: a table missing from the list leaves nothing to unload.
    const TZDBTableListEntry entry = disk_.FindTable(TableName());
    try {
        SetObjectID(entry.ObjectID);
        files_.Open(entry);
        CreateManagers();
        ReadMetaData(session);
        if (!disk_.RepairMode()) {
            ReloadState(session);
            return;
        }
        // In repair mode any EZDBException from reading the state or checking the page index leads
        // to a rebuild instead of a failed open; other exceptions still unload the table.
        try {
            ReloadState(session);
            DiskRecords().CheckPageIndex(session);
        } catch (const EZDBException&) {
            RepairRecordPageIndex(session);
        }
    } catch (...) {
        // Any failure leaves the table unloaded, so a later open starts afresh.
        Unload();
        throw;
    }
}

void TZDBDiskTableData::Unload() {
    // The deferred state is written while the managers still exist; its failure is kept and
    // rethrown only after everything is released, so the table always ends unloaded.
    std::exception_ptr failure;
    try {
        // The state a transaction left for its commit is written while the table can write it.
        Database().RunDeferred(this);
    } catch (...) {
        failure = std::current_exception();
    }
    // The BLOB manager was built from the field and record managers, so it goes before them.
    blobs_.reset();
    FreeManagers();
    files_.Close();
    exclusive_ = false;
    if (failure) std::rethrow_exception(failure);
}

void TZDBDiskTableData::RepairRecordPageIndex(int32_t session) {
    std::lock_guard lock(Database().CriticalSection());
    TZDBDiskRecordManager& records = DiskRecords();
    // Tables whose record is at least a page long are refused with 10512 before anything changes.
    if (records.RecordSize() >= Pages().PageSize())
        throw EZDBException(10512,
                            "Cannot repair table pages index for larg records table. Table "
                            "name: \"%s\"",
                            {TableName()});
    // The rebuilt index and the recounted records are then stored and committed in the caller's
    // session.
    records.RebuildPageIndex(session);
    WriteMetaData(session);
    WriteState(session);
    Database().Commit(session, false);
}

void TZDBDiskTableData::CreateTable(TZDBTableCursor&, const TZDBFieldDefs& fields,
                                    const TZDBIndexDefs& indexes,
                                    const TZDBConstraintDefs& constraints) {
    std::lock_guard lock(Database().CriticalSection());
    // Checked before any lock is taken.
    if (fields.Count() == 0)
        throw EZDBException("Error creating table - no fields were specified", 20128);
    TZDBDiskTablesLock tables(disk_, false);
    // HasManagers means this object already holds an open table under this name.
    if (HasManagers() || disk_.TableExists(TableName()))
        throw EZDBException(30395, "Cannot create table. Table '%s' already exists", {TableName()});
    try {
        SetObjectID(NextObjectID());
        files_.Create(disk_.MaxConnections());
        CreateManagers();
        SetFieldDefs(fields);
        SetIndexDefs(indexes);
        SetConstraintDefs(constraints);
        CreateStorageManagers();
        // Each step below needs the record manager and the definitions the earlier steps set up.
        WriteState(SystemSession);
        DiskRecords().CreatePageIndex(SystemSession);
        if (FieldManager().CheckBlobBlockSizes()) Blobs().CreateBlobPageIndex(SystemSession);
        IndexManager().CreateMissingTrees(SystemSession);
        // Written after the page index and BLOB index exist, because the metadata stores their
        // roots.
        WriteMetaData(SystemSession);
        // The table enters the table list only once all its storage is in place; on failure
        // nothing is listed and the system session's changes are cancelled.
        disk_.AddTable(TableName(), ObjectID(), files_.MetaDataStart(), files_.StateStart(),
                       files_.LockFileStart());
        Database().Commit(SystemSession, false);
    } catch (...) {
        SystemPages().CancelChanges(SystemSession);
        Unload();
        throw;
    }
    // The table opens with its first cursor.
    Unload();
    tables.Release();
}

bool TZDBDiskTableData::IsOpenFor(const TZDBTableCursor& cursor) const {
    return std::find(Cursors().begin(), Cursors().end(), &cursor) != Cursors().end();
}

void TZDBDiskTableData::AddCursor(TZDBTableCursor& cursor, bool exclusive) {
    const int32_t session = SessionOf(cursor).SessionID();
    const bool first = Cursors().empty();
    // Exclusive is refused while other cursors are open, unless the table is already exclusive or
    // the only open cursor is this one: with two cursors open a third asking for exclusive gets
    // 20242.
    if (!first && exclusive && !exclusive_ && !(Cursors().size() == 1 && IsOpenFor(cursor)))
        throw EZDBException(20242,
                            "Cannot access table '%s' in exclusive mode. Probably the table is "
                            "open by another cursors",
                            {TableName()});
    if (first) {
        // The first cursor loads the table and decides whether it is exclusive.
        Load(session);
        exclusive_ = exclusive;
        // Temporary indexes of the table's sessions; freed with the managers at the last close.
        IndexManager().SetTemporaryPages(
            std::make_unique<TZDBTemporaryPageManager>(cursor.NoTemporaryFiles));
    }
    const uint8_t kind = exclusive ? tlkExclusiveLock : tlkOpenLock;
    // A first cursor that cannot get the lock unloads what it loaded, so no half-open table stays
    // behind.
    if (!TakeTableLock(cursor.ConnectionSlot, kind, OpenLockWait)) {
        if (first) Unload();
        if (exclusive)
            throw EZDBException(20208,
                                "Cannot access table '%s' in exclusive mode. Probably the table "
                                "is open by another user",
                                {TableName()});
        throw EZDBException(20209, "Cannot open table '%s'. Table is locked", {TableName()});
    }
    // The lock kind is kept per cursor so that ReleaseCursorLock releases the same kind.
    cursorLocks_.emplace_back(&cursor, kind);
    TZDBTableData::OpenForCursor(cursor);
}

void TZDBDiskTableData::OpenForCursor(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    // selfOperation_ tells the tables lock it is already held by this table's own delete or
    // rename.
    TZDBDiskTablesLock tables(disk_, selfOperation_);
    if (!IsOpenFor(cursor)) AddCursor(cursor, cursor.Exclusive);
    tables.Release();
}

void TZDBDiskTableData::ReleaseCursorLock(const TZDBTableCursor& cursor) {
    // A cursor without an entry holds no lock, so nothing is released.
    auto held = std::find_if(cursorLocks_.begin(), cursorLocks_.end(),
                             [&](const auto& entry) { return entry.first == &cursor; });
    if (held == cursorLocks_.end()) return;
    const uint8_t kind = held->second;
    // The entry goes before the release, so a failing release is not tried again at close.
    cursorLocks_.erase(held);
    ReleaseTableLock(cursor.ConnectionSlot, kind);
}

void TZDBDiskTableData::CloseForCursor(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    if (!IsOpenFor(cursor)) return;
    try {
        ReleaseCursorLock(cursor);
    } catch (...) {
        // The cursor leaves the table all the same; the lock goes with its session.
        TZDBTableData::CloseForCursor(cursor);
        if (Cursors().empty()) Unload();
        throw;
    }
    TZDBTableData::CloseForCursor(cursor);
    if (Cursors().empty()) Unload();
}

// Returns whether the cursor was already open. If not, it opens it exclusively and EndExclusive
// must close it again; if so, it takes an extra exclusive lock that EndExclusive releases.
bool TZDBDiskTableData::BeginExclusive(TZDBTableCursor& cursor) {
    if (!IsOpenFor(cursor)) {
        AddCursor(cursor, true);
        return false;
    }
    if (!TakeTableLock(cursor.ConnectionSlot, tlkExclusiveLock, OpenLockWait))
        throw EZDBException(20208,
                            "Cannot access table '%s' in exclusive mode. Probably the table is "
                            "open by another user",
                            {TableName()});
    return true;
}

void TZDBDiskTableData::EndExclusive(TZDBTableCursor& cursor, bool wasOpen) {
    if (wasOpen)
        ReleaseTableLock(cursor.ConnectionSlot, tlkExclusiveLock);
    else
        CloseForCursor(cursor);
}

void TZDBDiskTableData::EmptyTable(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    IZDBTableSession& session = SessionOf(cursor);
    const int32_t id = session.SessionID();
    const bool wasOpen = BeginExclusive(cursor);
    try {
        // Autoincrement values, indexes, BLOBs and records are all cleared and the state written
        // inside one session commit, so the table never shows a partial empty.
        FieldManager().ResetAutoincValues();
        IndexManager().EmptyIndexes(id);
        // The BLOB page index itself is kept (drop is false); only the values go.
        DeleteAllBlobs(id, false);
        DiskRecords().DeleteAll(id);
        // A change counter of 0 with a record count of 0 is what the next reload of the state
        // finds.
        DiskRecords().ChangeCounter = 0;
        WriteState(id);
        CommitSession(session);
    } catch (...) {
        // The exclusive state is ended after the undo, whether the cursor opened the table or not.
        UndoFailedChange(session);
        EndExclusive(cursor, wasOpen);
        throw;
    }
    EndExclusive(cursor, wasOpen);
}

void TZDBDiskTableData::DeleteTable(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    // The base's checks run before any lock is taken.
    TZDBTableData::DeleteTable(cursor);
    TZDBDiskTablesLock tables(disk_, false);
    // Lets BeginExclusive open the table without asking for the tables lock again.
    TSelfOperation self(selfOperation_);
    bool holdsExtraLock = BeginExclusive(cursor);
    try {
        // The ids are collected first because each DropIndex changes the list being read by
        // position.
        std::vector<int32_t> indexes;
        for (int32_t i = 0; i < IndexManager().Indexes().Count(); ++i)
            indexes.push_back(IndexManager().Indexes().GetIndexDef(i).ObjectID);
        for (int32_t index : indexes)
            IndexManager().DropIndex(SystemSession, index);
        // With drop true the BLOB page index is freed as well.
        DeleteAllBlobs(SystemSession, true);
        DiskRecords().DropAll(SystemSession);
        // The locks live in the lock file, which goes next.
        if (std::exchange(holdsExtraLock, false))
            ReleaseTableLock(cursor.ConnectionSlot, tlkExclusiveLock);
        // The cursor's own lock goes after the extra lock, both before the lock file is deleted.
        ReleaseCursorLock(cursor);
        files_.Delete();
        // The cursor leaves the table and the table unloads before its list entry is deleted and
        // the whole is committed.
        TZDBTableData::CloseForCursor(cursor);
        Unload();
        disk_.DeleteTable(TableName());
        Database().Commit(SystemSession, false);
    } catch (...) {
        // Nothing of the table is freed and its entry stays: the pages are still its own.
        SystemPages().CancelChanges(SystemSession);
        // The clean-up may fail in its turn; that is ignored so the original failure is rethrown.
        try {
            if (holdsExtraLock) ReleaseTableLock(cursor.ConnectionSlot, tlkExclusiveLock);
            CloseForCursor(cursor);
        } catch (...) {
            // The delete's own failure is the one to report.
        }
        throw;
    }
    tables.Release();
}

void TZDBDiskTableData::RenameTable(TZDBTableCursor& cursor, const std::string& newName) {
    std::lock_guard lock(Database().CriticalSection());
    // The base's refusal while other cursors have the table open; the name stays for now.
    const std::string oldName = TableName();
    // Called with the old name, so the base only refuses; the new name is set after the commit.
    TZDBTableData::RenameTable(cursor, oldName);
    TZDBDiskTablesLock tables(disk_, false);
    {
        // Scoped so the flag is restored before the list entry is changed.
        TSelfOperation self(selfOperation_);
        // Proves that no other user has the table open.
        EndExclusive(cursor, BeginExclusive(cursor));
    }
    try {
        disk_.RenameTable(oldName, newName);
        Database().Commit(SystemSession, false);
    } catch (...) {
        SystemPages().CancelChanges(SystemSession);
        throw;
    }
    // Set only after the commit, so a failure keeps the old name in memory as on disk.
    SetTableName(newName);
    tables.Release();
}

void TZDBDiskTableData::RenameField(TZDBTableCursor& cursor, const std::string& oldName,
                                    const std::string& newName) {
    std::lock_guard lock(Database().CriticalSection());
    IZDBTableSession& session = SessionOf(cursor);
    // The base renames in memory first; the metadata written next stores the new name.
    TZDBTableData::RenameField(cursor, oldName, newName);
    try {
        WriteMetaData(session.SessionID());
        CommitSession(session);
    } catch (...) {
        UndoFailedChange(session);
        // The definitions in memory follow the stored ones again.
        if (HasManagers()) TZDBTableData::RenameField(cursor, newName, oldName);
        throw;
    }
}

int32_t TZDBDiskTableData::AddIndex(TZDBTableCursor& cursor, const TZDBIndexDef& index,
                                    bool skipConstraints) {
    std::lock_guard lock(Database().CriticalSection());
    IZDBTableSession& session = SessionOf(cursor);
    // Temporary indexes are never stored, so no metadata is written for them.
    if (index.Temporary) return TZDBTableData::AddIndex(cursor, index, skipConstraints);
    // Taken before the base adds the index, so Restore brings back the definitions without it.
    const TDefinitionsSnapshot before(IndexManager(), ConstraintManager());
    const int32_t id = TZDBTableData::AddIndex(cursor, index, skipConstraints);
    try {
        WriteMetaData(session.SessionID());
        CommitSession(session);
    } catch (...) {
        // The new tree's pages go back with the session's changes, or are freed when its
        // transaction commits.
        Attempt([&] { IndexManager().DropIndex(session.SessionID(), id); });
        // The definitions are restored after the undo and the dropped tree.
        UndoFailedChange(session);
        before.Restore();
        // Inside a transaction the metadata is written once more from the restored definitions.
        if (session.InTransaction()) Attempt([&] { WriteMetaData(session.SessionID()); });
        throw;
    }
    return id;
}

void TZDBDiskTableData::DropIndex(TZDBTableCursor& cursor, int32_t indexID, bool skipConstraints) {
    std::lock_guard lock(Database().CriticalSection());
    IZDBTableSession& session = SessionOf(cursor);
    // Temporary indexes are never stored, so dropping one writes no metadata.
    if (IndexManager().GetIndexDef(indexID).Temporary) {
        TZDBTableData::DropIndex(cursor, indexID, skipConstraints);
        return;
    }
    const TDefinitionsSnapshot before(IndexManager(), ConstraintManager());
    TZDBTableData::DropIndex(cursor, indexID, skipConstraints);
    try {
        WriteMetaData(session.SessionID());
        CommitSession(session);
    } catch (...) {
        UndoFailedChange(session);
        before.Restore();
        // Inside a transaction the old tree's pages are still freed at its commit: the index
        // gets a tree of its own again.
        if (session.InTransaction())
            Attempt([&] {
                TZDBIndexDef& definition = IndexManager().GetIndexDef(indexID);
                IndexManager().GetIndex(indexID).Create(session.SessionID(), definition, true);
                WriteMetaData(session.SessionID());
            });
        throw;
    }
}

TZDBTableDataFactory ZDBDiskTableDataFactory() {
    return [](TZDBDatabaseData& database,
              const std::string& name) -> std::unique_ptr<IZDBDatabaseTable> {
        // Only disk database data can hold disk tables; any other database data raises 20301.
        auto* disk = dynamic_cast<TZDBDiskDatabaseData*>(&database);
        if (disk == nullptr)
            throw EZDBException(20301,
                                "Cannot create table data for table '%s'. No table layer is "
                                "available",
                                {name});
        return std::make_unique<TZDBDiskTableData>(*disk, name);
    };
}
