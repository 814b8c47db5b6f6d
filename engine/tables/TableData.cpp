// The table data object: definitions, cursors, indexes, commit and rollback.
#include "engine/tables/TableData.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/DatabaseData.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/BlobFieldStream.h"
#include "engine/tables/TableSession.h"
#include "platform/text/CaseMap.h"

#include <algorithm>

TZDBTableData::TZDBTableData(TZDBDatabaseData& database, std::string tableName,
                             TZDBPageManager& pages)
    : database_(database), tableName_(std::move(tableName)), pages_(pages) {}

TZDBTableData::~TZDBTableData() = default;

// Lock and Unlock take the database's critical section by hand and must be paired. The section is
// also taken again while already held, since RollbackSessionChanges calls RollbackSession, so it
// must allow recursive locking.
void TZDBTableData::Lock() {
    database_.CriticalSection().lock();
}

void TZDBTableData::Unlock() {
    database_.CriticalSection().unlock();
}

// Operations that need a session ID go through here, so a cursor without a session raises error
// 10003 instead of dereferencing null.
IZDBTableSession& TZDBTableData::SessionOf(const TZDBTableCursor& cursor) const {
    if (cursor.Session == nullptr) throw EZDBException("Nil pointer occured", 10003);
    return *cursor.Session;
}

int32_t TZDBTableData::NextObjectID() {
    return database_.NextObjectID();
}

void TZDBTableData::CreateManagers() {
    // The index manager is built on the field manager's definitions, so the fields must be created
    // first.
    fieldManager_ = std::make_unique<TZDBBaseFieldManager>();
    indexManager_ = std::make_unique<TZDBBaseIndexManager>(fieldManager_->Fields(), pages_);
    constraintManager_ = std::make_unique<TZDBBaseConstraintManager>();
}

void TZDBTableData::FreeManagers() {
    // The index and constraint managers are released before the field manager, whose definitions
    // the index manager was given.
    indexManager_.reset();
    constraintManager_.reset();
    recordManager_.reset();
    fieldManager_.reset();
}

void TZDBTableData::SetRecordManager(std::unique_ptr<TZDBBaseRecordManager> records) {
    recordManager_ = std::move(records);
    // CreateManagers must have run first, because the index manager is told of the new record
    // manager. scratch_ then becomes one zeroed memory record.
    indexManager_->SetRecordManager(recordManager_.get());
    scratch_.assign(static_cast<size_t>(recordManager_->MemoryRecordSize), 0);
}

void TZDBTableData::SetFieldDefs(const TZDBFieldDefs& fields) {
    std::lock_guard lock(database_.CriticalSection());
    TZDBFieldDefs numbered;
    // The definitions are copied, and each field gets a fresh object ID from the database under
    // its lock, so IDs stay unique across tables.
    numbered.Assign(fields);
    for (int32_t i = 0; i < numbered.Count(); ++i)
        numbered.GetFieldDef(i).ObjectID = NextObjectID();
    fieldManager_->SetFields(numbered);
}

void TZDBTableData::SetIndexDefs(const TZDBIndexDefs& indexes) {
    std::lock_guard lock(database_.CriticalSection());
    TZDBIndexDefs numbered;
    // Indexes are numbered the same way as fields, from the same database sequence.
    numbered.Assign(indexes);
    for (int32_t i = 0; i < numbered.Count(); ++i)
        numbered.GetIndexDef(i).ObjectID = NextObjectID();
    indexManager_->AssignIndexDefs(numbered);
}

void TZDBTableData::SetConstraintDefs(const TZDBConstraintDefs& constraints) {
    std::lock_guard lock(database_.CriticalSection());
    // The constraint manager draws any further IDs through the callback while the lock is held.
    constraintManager_->SetConstraintDefs(constraints, tableName_, fieldManager_->Fields(),
                                          indexManager_->Indexes(),
                                          [this] { return NextObjectID(); });
}

void TZDBTableData::GetRecordLayout(int32_t& recordSize, int32_t& firstFieldOffset) const {
    const TZDBFieldDefs& fields = fieldManager_->Fields();
    recordSize = fields.MemoryRecordSize();
    // The null bitmap starts a memory record, so the first field follows it.
    firstFieldOffset = fields.NullBitmapSize();
}

void TZDBTableData::CommitSession(IZDBTableSession& session) {
    std::lock_guard lock(database_.CriticalSection());
    // Temporary index pages are the session's own whatever its transaction does.
    if (indexManager_ && indexManager_->TemporaryPages())
        indexManager_->TemporaryPages()->ApplyChanges(session.SessionID());
    // Outside a transaction the session's changes are committed at once; inside one, this call
    // leaves them pending.
    if (!session.InTransaction()) database_.Commit(session.SessionID(), false);
}

void TZDBTableData::RollbackSessionChanges(IZDBTableSession& session) {
    std::lock_guard lock(database_.CriticalSection());
    // Changes made inside a transaction are left alone here. Otherwise the session's page changes
    // are cancelled first, and then the in-memory state is brought back into line.
    if (session.InTransaction()) return;
    pages_.CancelChanges(session.SessionID());
    RollbackSession(session.SessionID());
}

void TZDBTableData::RollbackSession(int32_t session) {
    std::lock_guard lock(database_.CriticalSection());
    // This does nothing until the managers and a record manager exist. The order matters: the
    // record manager learns its pages were rolled back, state is reloaded, temporary indexes are
    // marked stale, cursor bitmaps are dropped, and then stale indexes are rebuilt.
    if (!HasManagers() || !recordManager_) return;
    recordManager_->PagesRolledBack(session);
    ReloadState(session);
    indexManager_->MarkTemporaryIndexesStale();
    InvalidateBitmaps();
    RebuildTemporaryIndexes(session);
}

void TZDBTableData::InvalidateBitmaps() {
    // Each open cursor's bitmap may list records that have since changed, so every one is
    // invalidated to be rebuilt.
    for (TZDBTableCursor* cursor : cursors_)
        cursor->Bitmap.Invalidate();
}

void TZDBTableData::RebuildTemporaryIndexes(int32_t session) {
    std::lock_guard lock(database_.CriticalSection());
    if (!HasManagers()) return;
    indexManager_->RebuildStaleTemporaryIndexes(session);
    // Rebuilding writes temporary pages, which are then applied for the session.
    if (indexManager_->TemporaryPages()) indexManager_->TemporaryPages()->ApplyChanges(session);
}

void TZDBTableData::UndoFailedChange(IZDBTableSession& session) {
    // This mirrors RollbackSessionChanges, but takes no lock and only marks temporary indexes
    // stale without rebuilding them. Inside a transaction it does nothing.
    if (session.InTransaction()) return;
    try {
        pages_.CancelChanges(session.SessionID());
        if (recordManager_) recordManager_->PagesRolledBack(session.SessionID());
        ReloadState(session.SessionID());
        indexManager_->MarkTemporaryIndexesStale();
        InvalidateBitmaps();
    } catch (const std::exception&) {
        // The original error says what went wrong; this one would only hide it.
    }
}

// The body is empty, yet the rollback paths call it at the step between marking pages rolled back
// and marking temporary indexes stale.
void TZDBTableData::ReloadState(int32_t) {}

void TZDBTableData::WriteState(int32_t) {}

// The BLOB hooks that only take a record have empty bodies, while those that need stored BLOB data
// raise error 30036.
void TZDBTableData::StoreBlobs(TZDBTableCursor&, uint8_t*) {}

void TZDBTableData::DeleteBlobs(TZDBTableCursor&, const uint8_t*) {}

void TZDBTableData::ReleaseBlobData(uint8_t*) {}

namespace {

// Being noreturn lets the value-returning BLOB methods below end without a return statement.
[[noreturn]] void NoBlobStorage() {
    throw EZDBException("Not implemented yet", 30036);
}

} // namespace

void TZDBTableData::TakeBlobStreamValue(TZDBTableCursor&, uint8_t*, int32_t, TZDBBlobFieldStream&) {
    NoBlobStorage();
}

void TZDBTableData::FreeBlobValue(TZDBTableCursor&, uint8_t*, int32_t) {}

void TZDBTableData::FreeRecordBlobs(TZDBTableCursor&, uint8_t*) {}

std::unique_ptr<TZDBBlobFieldStream> TZDBTableData::OpenBlobStream(TZDBTableCursor&, uint8_t*,
                                                                   int32_t, bool) {
    NoBlobStorage();
}

TZDBBlobValue TZDBTableData::GetBlobBlock(TZDBTableCursor&, uint8_t*, int32_t) {
    NoBlobStorage();
}

void TZDBTableData::SetBlobBlock(TZDBTableCursor&, uint8_t*, int32_t, TZDBBlobValue) {
    NoBlobStorage();
}

bool TZDBTableData::OtherCursorsOpen(const TZDBTableCursor& cursor) const {
    // This is true when any registered cursor other than the given one is open on the table; the
    // given cursor need not be registered itself.
    return std::any_of(cursors_.begin(), cursors_.end(),
                       [&](const TZDBTableCursor* open) { return open != &cursor; });
}

void TZDBTableData::DeleteTable(TZDBTableCursor& cursor) {
    std::lock_guard lock(database_.CriticalSection());
    if (OtherCursorsOpen(cursor))
        throw EZDBException(20017, "Cannot delete table '%s'. Table is open by another dataset",
                            {tableName_});
}

void TZDBTableData::RenameTable(TZDBTableCursor& cursor, const std::string& newName) {
    std::lock_guard lock(database_.CriticalSection());
    if (OtherCursorsOpen(cursor))
        throw EZDBException(10150, "Cannot rename table '%s'. Table is open by another dataset",
                            {tableName_});
    // After the check, only the in-memory name changes.
    tableName_ = newName;
}

void TZDBTableData::OpenForCursor(TZDBTableCursor& cursor) {
    std::lock_guard lock(database_.CriticalSection());
    // The table keeps a single temporary-file option, and the most recently opened cursor sets it
    // for all.
    noTemporaryFiles_ = cursor.NoTemporaryFiles;
    // A cursor opened twice is registered only once.
    if (std::find(cursors_.begin(), cursors_.end(), &cursor) == cursors_.end())
        cursors_.push_back(&cursor);
    // Each open places the cursor before the first record and empties its position cache.
    cursor.BeforeFirst = true;
    cursor.AfterLast = false;
    cursor.PositionCache.Clear();
}

void TZDBTableData::CloseForCursor(TZDBTableCursor& cursor) {
    std::lock_guard lock(database_.CriticalSection());
    // Once unregistered, a cursor no longer has its bitmap invalidated on rollback.
    std::erase(cursors_, &cursor);
}

void TZDBTableData::RenameField(TZDBTableCursor&, const std::string& oldName,
                                const std::string& newName) {
    std::lock_guard lock(database_.CriticalSection());
    TZDBFieldDefs& fields = fieldManager_->Fields();
    TZDBFieldDef* field = fields.FindField(oldName);
    if (field == nullptr) throw EZDBException(30343, "Field '%s' not found", {oldName});
    // Renaming to another spelling of the same name is no clash.
    const TZDBFieldDef* other = fields.FindField(newName);
    if (other != nullptr && other != field)
        throw EZDBException(30344, "Cannot rename field '%s'. Field '%s' already exists",
                            {oldName, newName});
    field->Name = newName;
    // The index manager is told of the rename so that index definitions naming the old field
    // follow it.
    indexManager_->RenameField(oldName, newName);
}

int32_t TZDBTableData::AddIndex(TZDBTableCursor& cursor, const TZDBIndexDef& index,
                                bool skipConstraints) {
    std::lock_guard lock(database_.CriticalSection());
    const int32_t session = SessionOf(cursor).SessionID();
    TZDBIndexDef definition;
    definition.Assign(index);
    definition.ObjectID = NextObjectID();
    // A temporary index belongs to the creating session. It is stamped with the record manager's
    // change counter, or 0 when none is set.
    if (definition.Temporary) {
        definition.SessionID = session;
        definition.IndexVersion = recordManager_ ? recordManager_->ChangeCounter : 0;
    }
    indexManager_->AddIndex(session, definition);
    // Temporary indexes, and calls that skip constraints, get no index constraint.
    if (definition.Temporary || skipConstraints) return definition.ObjectID;
    try {
        constraintManager_->AddIndexConstraint(
            indexManager_->GetIndexDef(definition.ObjectID), tableName_, fieldManager_->Fields(),
            indexManager_->Indexes(), [this] { return NextObjectID(); });
    } catch (...) {
        // An index whose constraint cannot be made is not kept either.
        indexManager_->DropIndex(session, definition.ObjectID);
        // The original error is rethrown once the index has been dropped.
        throw;
    }
    return definition.ObjectID;
}

void TZDBTableData::DropIndex(TZDBTableCursor& cursor, int32_t indexID, bool skipConstraints) {
    std::lock_guard lock(database_.CriticalSection());
    // The definition is read before DropIndex, while the reference is still valid, and its
    // constraint is removed first.
    const TZDBIndexDef& definition = indexManager_->GetIndexDef(indexID);
    if (!definition.Temporary && !skipConstraints)
        constraintManager_->RemoveIndexConstraint(indexID);
    indexManager_->DropIndex(SessionOf(cursor).SessionID(), indexID);
}

bool TZDBTableData::CheckConstraints(TZDBTableCursor& cursor, const uint8_t* oldRecord,
                                     bool raise) {
    std::lock_guard lock(database_.CriticalSection());
    if (cursor.Buffer == nullptr) throw EZDBException("Nil pointer occured", 10003);
    // The cursor's buffer is the record checked, and raise is handed on to the constraint manager
    // unchanged.
    return constraintManager_->CheckRecord(SessionOf(cursor).SessionID(), cursor.Buffer, oldRecord,
                                           fieldManager_->Fields(), *indexManager_,
                                           recordManager_->RecordCount, raise);
}

int32_t TZDBTableData::FindOrCreateTemporaryIndex(TZDBTableCursor& cursor,
                                                  const std::vector<std::string>& fieldNames,
                                                  const std::vector<std::string>& directions,
                                                  const std::vector<std::string>& cases) {
    std::lock_guard lock(database_.CriticalSection());
    const int32_t session = SessionOf(cursor).SessionID();
    // A matching temporary index is reused, or else a new one gets an ID from the database. Any
    // pages it wrote are applied for the session before the ID is returned.
    const int32_t id = indexManager_->FindOrCreateTemporaryIndex(
        session, fieldNames, directions, cases, [this] { return NextObjectID(); });
    if (indexManager_->TemporaryPages()) indexManager_->TemporaryPages()->ApplyChanges(session);
    return id;
}
