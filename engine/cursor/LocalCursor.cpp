// The local cursor: its table data object, table-level operations (create, delete, empty,
// rename, open, close) and definitions (fields, indexes).
#include "engine/cursor/LocalCursor.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBQuietly.h"
#include "engine/cursor/LocalBLOBStream.h"
#include "engine/session/LocalSession.h"
#include "engine/storage/DatabaseData.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/TableData.h"
#include "platform/text/CaseMap.h"

#include <mutex>

TZDBLocalCursor::TZDBLocalCursor(TZDBLocalSession& session)
    : TZDBCursor(session), localSession_(session) {}

// Destroying an open cursor closes it, releasing its table data, BLOB objects and edit locks as
// Close does.
TZDBLocalCursor::~TZDBLocalCursor() {
    ZDBQuietly([&] { Close(); });
}

// Every table-level operation starts here, so a session without a database fails with 20304 before
// any table is touched.
TZDBDatabaseData& TZDBLocalCursor::Database() const {
    TZDBDatabaseData* data = localSession_.DatabaseData();
    if (!data) throw EZDBException("Database is not connected", 20304);
    return *data;
}

// tableData_ is set only between a successful Open and Close, so operations needing the table
// raise 10003 on a closed cursor.
TZDBTableData& TZDBLocalCursor::Table() const {
    if (!tableData_) throw EZDBException("Nil pointer occured", 10003);
    return *tableData_;
}

// The kind of database object decides this; Open uses it to choose whether a missing table may be
// made from definitions.
bool TZDBLocalCursor::OnDisk() const {
    return dynamic_cast<TZDBDiskDatabaseData*>(&Database()) != nullptr;
}

// Null for a single-user session or a table that is not a disk table; otherwise the open table
// data as a disk table.
TZDBDiskTableData* TZDBLocalCursor::SharedDiskTable() const {
    if (!localSession_.MultiUser()) return nullptr;
    return dynamic_cast<TZDBDiskTableData*>(tableData_);
}

// Copies the opener's settings and the session's connection slot into table_; each table-level
// operation calls it before handing table_ to the table layer, so Settings changed since Open take
// effect there.
void TZDBLocalCursor::PrepareTableCursor() {
    table_.Exclusive = settings_.Exclusive;
    table_.NoTemporaryFiles = settings_.NoTemporaryFiles;
    table_.ConnectionSlot = localSession_.ConnectionSlot();
}

// Returns the database's data object for the table name, making one when none is registered; 10027
// is raised only when the object is not a TZDBTableData. Making the data object is separate from
// creating the table, which CreateTable and Open do afterwards.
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

// Like FindOrMakeTableData, but a missing table raises "not found" with the first code and a data
// object of the wrong kind with the second; DeleteTable, for example, passes 20132 and 10027.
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
    // The database lock is held across both the delete and the create; DeleteTable takes the same
    // lock again inside.
    std::lock_guard lock(database.CriticalSection());
    if (database.TableExists(settings_.TableName)) DeleteTable();
    TZDBTableData& table = FindOrMakeTableData();
    try {
        table.CreateTable(table_, fields, indexes, constraints);
    } catch (...) {
        // Close acts only if this cursor was already open; CreateTable itself never sets open_.
        Close();
        throw;
    }
}

void TZDBLocalCursor::DeleteTable() {
    TZDBDatabaseData& database = Database();
    std::lock_guard lock(database.CriticalSection());
    TZDBTableData& table = ExistingTableData(20132, 10027);
    // The field object ids are collected before the delete, while the definitions can still be
    // read.
    const std::vector<int32_t> fieldIDs = FieldObjectIDs(table);
    table.DeleteTable(table_);
    // The session's last values of the table's counters go with it.
    for (int32_t id : fieldIDs)
        localSession_.DeleteSequenceValue(id);
}

// Reads the loaded field manager when the table is held open; otherwise a throwaway cursor of the
// same session opens the table, and its destructor closes it again.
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
        // No definitions are passed, so a missing MEMORY or TEMP table raises 10028 here, which
        // the catch below swallows.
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
    // 20133 is raised for a missing table, 10073 for a data object of the wrong kind.
    ExistingTableData(20133, 10073).EmptyTable(table_);
}

void TZDBLocalCursor::RenameTable(const std::string& newName) {
    TZDBDatabaseData& database = Database();
    std::lock_guard lock(database.CriticalSection());
    TZDBTableData& table = ExistingTableData(20134, 10151);
    // Only the exact same name is refused; a name differing only in letter case skips the exists
    // check and renames the table to the new spelling.
    if (newName == settings_.TableName)
        throw EZDBException(30452, "Cannot rename table '%s' into itself", {newName});
    // Another spelling of the same name is no clash with the table itself.
    if (!AnsiSameText(newName, settings_.TableName) && database.TableExists(newName))
        throw EZDBException(30451, "Table %s already exists", {newName});
    table.RenameTable(table_, newName);
    // The cursor follows the table to its new name so later calls find it.
    settings_.TableName = newName;
}

// Takes the definitions under the database lock that the index and field operations also hold.
void TZDBLocalCursor::InitFieldDefs() {
    TZDBTableData& table = Table();
    std::lock_guard lock(table.Database().CriticalSection());
    AssignFieldDefs(table.FieldManager().Fields(), table.ConstraintManager().Constraints());
}

// Called after each change to fields or indexes so the cursor's copies, and the id of its current
// index, match the table.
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
    // A second Open returns at once; the definitions passed to it are ignored.
    if (open_) return;
    TZDBDatabaseData& database = Database();
    std::lock_guard lock(database.CriticalSection());
    TZDBTableData* table = nullptr;
    if (IZDBDatabaseTable* found = database.FindTableData(settings_.TableName))
        table = dynamic_cast<TZDBTableData*>(found);
    PrepareTableCursor();
    // Without a data object, a MEMORY or TEMP table is made from the given definitions (absent
    // ones count as empty) only when CreateIfMissing is set; on disk a data object is made for the
    // name and opened as it is.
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
    // The table is opened for this cursor before tableData_ is set; if reading the definitions
    // fails, it is closed again and the cursor stays closed.
    table->OpenForCursor(table_);
    tableData_ = table;
    try {
        InitFieldDefs();
        AssignIndexDefs(table->IndexManager().Indexes());
        // Re-applies an index name set before Open, now that the index list is known; an unknown
        // name falls back to natural order.
        SetIndexName(indexName_);
    } catch (...) {
        table->CloseForCursor(table_);
        tableData_ = nullptr;
        throw;
    }
    // A freshly opened cursor sits before the first record, with no BLOB objects and its counts to
    // be found again.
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
    // open_ is cleared before anything is released, so the body of Close runs at most once per
    // Open, including the destructor's call.
    open_ = false;
    blobs_.clear();
    ReleaseEditLocks();
    tableData_ = nullptr;
    // The cursor drops its reference before the table layer closes the table for it.
    table.CloseForCursor(table_);
    // A table made for this cursor on open lives only as long as the cursor.
    if (settings_.CreateIfMissing && (settings_.InMemory || settings_.Temporary))
        table.DeleteTable(table_);
    // The filter, definitions and edit image are dropped so that a reopen starts from the table's
    // current state.
    table_.FilterExpression = nullptr;
    filter_.reset();
    ClearDefinitions();
    editImage_.clear();
}

void TZDBLocalCursor::RenameField(const std::string& oldName, const std::string& newName) {
    // Both field lists are reloaded after the rename, so field names read before it may be out of
    // date.
    Table().RenameField(table_, oldName, newName);
    RefreshDefinitions();
}

void TZDBLocalCursor::GetIndexDefs(TZDBIndexDefs& indexes) {
    RefreshDefinitions();
    // Refreshes first so the caller gets the table's current index list rather than the copy taken
    // at Open.
    TZDBCursor::GetIndexDefs(indexes);
}

void TZDBLocalCursor::AddIndex(const TZDBIndexDef& index) {
    TZDBTableData& table = Table();
    std::lock_guard lock(table.Database().CriticalSection());
    // The name check runs under the same lock as the add, and AddIndex on every cursor takes it,
    // so two cursors cannot both pass it for one name.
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
    // Indexes are dropped by object id, looked up here from the name.
    table.DropIndex(table_, index->ObjectID, false);
    RefreshDefinitions();
}

void TZDBLocalCursor::DeleteAllIndexes() {
    TZDBTableData& table = Table();
    std::lock_guard lock(table.Database().CriticalSection());
    const TZDBIndexDefs& indexes = table.IndexManager().Indexes();
    // Drops from the end of the live list and relies on each drop removing that entry, so the loop
    // ends when the list is empty.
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
    // The table layer returns the id of a matching index or of a newly made temporary one; its
    // name is read back for the caller.
    const int32_t id = table.FindOrCreateTemporaryIndex(table_, fieldNames, directions, cases);
    indexName = table.IndexManager().GetIndexDef(id).Name;
    RefreshDefinitions();
}

bool TZDBLocalCursor::IndexExists(const std::vector<std::string>& fieldNames,
                                  const std::vector<std::string>& directions,
                                  const std::vector<std::string>& cases) {
    TZDBTableData& table = Table();
    std::lock_guard lock(table.Database().CriticalSection());
    // The search takes the session's id, and -1 means no index over these fields, directions and
    // cases fits.
    return table.IndexManager().Indexes().FindIndexForFields(&fieldNames, &directions, &cases,
                                                             table.FieldManager().Fields(),
                                                             localSession_.SessionID()) != -1;
}
