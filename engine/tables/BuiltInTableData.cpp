/*
 * Carries out the table operations shared by tables whose pages live in a page manager of their
 * own. Each public method takes the database's critical section, calls into TZDBTableData or the
 * managers, and then commits the touched page changes with CommitSession. Creation builds the
 * managers, definitions, storage and record manager in a fixed order and undoes itself on any
 * failure. Deletion and a failed creation both end by handing the object to its database to be
 * freed. Kind-specific steps go through the pure virtual hooks.
 */
#include "engine/tables/BuiltInTableData.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/DatabaseData.h"
#include "engine/storage/PageManager.h"
#include "engine/storage/TemporaryPageManager.h"
#include "engine/tables/ConstraintDef.h"
#include "engine/tables/TableSession.h"

#include <mutex>

// The private base comes first in the base list, so it is built first and ownPages_ already holds
// the page manager when its reference is handed on. Destruction reverses the order: the table data
// goes before the pages it refers to.
TZDBBuiltInTableData::TZDBBuiltInTableData(TZDBDatabaseData& database, std::string tableName,
                                           std::unique_ptr<TZDBPageManager> pages)
    : TZDBBuiltInTablePages(std::move(pages)),
      TZDBTableData(database, std::move(tableName), *ownPages_) {}

TZDBBuiltInTableData::~TZDBBuiltInTableData() = default;

namespace {

bool IsSupportedConstraint(int32_t type) {
    return type == zctPrimaryKey || type == zctUnique || type == zctNotNull || type == zctCheck;
}

} // namespace

void TZDBBuiltInTableData::CreateTable(TZDBTableCursor& cursor, const TZDBFieldDefs& fields,
                                       const TZDBIndexDefs& indexes,
                                       const TZDBConstraintDefs& constraints) {
    // CommitSession, called below while this lock is held, takes the same critical section again,
    // so one thread has to be able to re-enter it.
    std::lock_guard lock(Database().CriticalSection());
    if (HasManagers())
        throw EZDBException(30395, "Cannot create table. Table '%s' already exists", {TableName()});
    // The checks sit inside the try, so even a rejected field list or constraint ends in the catch
    // and removes the table from its database.
    try {
        if (fields.Count() == 0)
            throw EZDBException("Error creating table - no fields were specified", NoFieldsCode());
        for (int32_t i = 0; i < constraints.Count(); ++i)
            if (!IsSupportedConstraint(constraints.GetConstraint(i).ConstraintType))
                throw EZDBException("Not implemented yet", 30040);
        const int32_t session = SessionOf(cursor).SessionID();
        SetObjectID(NextObjectID());
        CreateManagers();
        SetFieldDefs(fields);
        SetIndexDefs(indexes);
        SetConstraintDefs(constraints);
        CreateStorage(cursor);
        CreateRecordManager();
        // The index manager gets its temporary page manager before CreateMissingTrees runs with
        // the session captured above.
        IndexManager().SetTemporaryPages(
            std::make_unique<TZDBTemporaryPageManager>(cursor.NoTemporaryFiles));
        IndexManager().CreateMissingTrees(session);
        CommitSession(SessionOf(cursor));
    } catch (...) {
        // The table does not exist: its database forgets it, which frees this object.
        FreeManagers();
        // RemoveTableData frees this object, so it comes last and only the rethrow follows it.
        Database().RemoveTableData(*this);
        throw;
    }
}

void TZDBBuiltInTableData::DeleteTable(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    TZDBTableData::DeleteTable(cursor);
    TZDBTableData::CloseForCursor(cursor);
    FreeManagers();
    // This frees the object, so it is the final step; the guard refers only to the database's
    // critical section and releases it afterwards.
    Database().RemoveTableData(*this);
}

void TZDBBuiltInTableData::EmptyTable(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    IZDBTableSession& session = SessionOf(cursor);
    const int32_t id = session.SessionID();
    FieldManager().ResetAutoincValues();
    IndexManager().EmptyIndexes(id);
    // BLOBs are freed before the records that name them are deleted, and ChangeCounter is raised
    // once for the whole emptying.
    FreeAllBlobs();
    RecordManager().DeleteAll(id);
    ++RecordManager().ChangeCounter;
    CommitSession(session);
}

void TZDBBuiltInTableData::CommitSession(IZDBTableSession& session) {
    std::lock_guard lock(Database().CriticalSection());
    Pages().ApplyChanges(session.SessionID());
    // After a failed create or a delete the managers are gone, so only the table's own pages are
    // applied then.
    if (HasManagers() && IndexManager().TemporaryPages())
        IndexManager().TemporaryPages()->ApplyChanges(session.SessionID());
}

int32_t TZDBBuiltInTableData::AddIndex(TZDBTableCursor& cursor, const TZDBIndexDef& index,
                                       bool skipConstraints) {
    std::lock_guard lock(Database().CriticalSection());
    const int32_t id = TZDBTableData::AddIndex(cursor, index, skipConstraints);
    CommitSession(SessionOf(cursor));
    return id;
}

void TZDBBuiltInTableData::DropIndex(TZDBTableCursor& cursor, int32_t indexID,
                                     bool skipConstraints) {
    std::lock_guard lock(Database().CriticalSection());
    TZDBTableData::DropIndex(cursor, indexID, skipConstraints);
    CommitSession(SessionOf(cursor));
}

bool TZDBBuiltInTableData::InsertRecord(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    const int64_t before = HasManagers() ? RecordManager().RecordCount : 0;
    bool stored = false;
    try {
        stored = TZDBTableData::InsertRecord(cursor);
    } catch (...) {
        // With 5 records before, an insert whose record was stored but whose index upkeep threw
        // leaves 6, so UndoInsert is told the record is there. A false return means nothing was
        // stored.
        UndoInsert(cursor, RecordManager().RecordCount > before);
        throw;
    }
    if (!stored) UndoInsert(cursor, false);
    return stored;
}
