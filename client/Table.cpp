// TZDBTable: properties, the cursor of an open, index selection and the table-level operations.
// Keys, ranges and master-detail are in TableRanges.cpp; copying, importing and restructuring in
// TableCopy.cpp.
#include "client/Table.h"

#include "client/ClientConsts.h"
#include "client/Database.h"
#include "client/TableOperation.h"
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBQuietly.h"
#include "engine/cursor/Cursor.h"
#include "engine/storage/TableLockKind.h"
#include "engine/tables/DataTypes.h"
#include "platform/db/DBConsts.h"
#include "platform/db/Field.h"
#include "platform/text/CaseMap.h"

using namespace ZDBClientConsts;

namespace {

// True for an empty string or one made only of spaces and tabs, so "  \t" is blank and " a" is
// not; other whitespace such as a newline counts as text.
bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

// The directions and cases lists of the cursor's index slots for ";"-separated field lists.
struct TIndexColumns {
    std::vector<std::string> Fields, Directions, Cases;
};

// Parses the ";"-separated lists through the same engine index conversion that index definitions
// use, so the cursor sees the columns the way a defined index would. The three result lists are
// parallel, with one entry per engine column.
TIndexColumns IndexColumns(const std::string& fields, const std::string& descFields,
                           const std::string& caseInsFields) {
    TZDBAdvIndexDef def;
    def.Fields = fields;
    def.DescFields = descFields;
    def.CaseInsFields = caseInsFields;
    TZDBIndexDef index;
    def.ToEngineIndex(index);
    TIndexColumns columns;
    for (int32_t i = 0; i < index.ColumnCount(); ++i) {
        const TZDBIndexColumn& column = index.GetColumn(i);
        columns.Fields.push_back(column.FieldName);
        columns.Directions.push_back(column.Descending ? "DESC" : "ASC");
        columns.Cases.push_back(column.CaseInsensitive ? "NO_CASE" : "CASE");
    }
    return columns;
}

// Holds an exclusive table lock taken through a cursor until the scope ends.
class TExclusiveTableLock {
public:
    TExclusiveTableLock(TZDBCursor& cursor, const std::string& tableName) : cursor_(cursor) {
        // If the lock cannot be had, the constructor throws, so the destructor never runs and no
        // unlock is attempted.
        if (!cursor_.LockTable(tlkExclusiveLock, 50, 100, false))
            throw EZDBException(ZDBNoExclusiveAccess, SNoExclusiveAccess, {tableName});
    }
    ~TExclusiveTableLock() {
        // A destructor must not throw, so the unlock runs inside ZDBQuietly.
        ZDBQuietly([&] { cursor_.UnlockTable(tlkExclusiveLock, false); });
    }
    TExclusiveTableLock(const TExclusiveTableLock&) = delete;
    TExclusiveTableLock& operator=(const TExclusiveTableLock&) = delete;

private:
    TZDBCursor& cursor_;
};

} // namespace

TZDBTable::TZDBTable(TComponent* owner) : TZDBDataSet(owner), indexDefs_(this), masterLink_(*this) {
    // The callbacks capture this; they are safe only because masterLink_ is a member and goes away
    // with the table.
    masterLink_.OnMasterChange = [this] { MasterChanged(); };
    masterLink_.OnMasterDisable = [this] { MasterDisabled(); };
}

TZDBTable::~TZDBTable() {
    Destroying();
    try {
        // Close can throw, and an exception leaving a destructor would terminate the program.
        Close();
    } catch (...) {
        // A destructor cannot report; the base frees what is left.
    }
}

// --- properties -------------------------------------------------------------------------------

void TZDBTable::SetTableName(const std::string& name) {
    // Raises on an open dataset; the name is read only when a cursor is made.
    CheckInactive();
    tableName_ = name;
    DataEvent(dePropertyChange);
}

void TZDBTable::SetExclusive(bool exclusive) {
    CheckInactive();
    exclusive_ = exclusive;
}

void TZDBTable::SetTemporary(bool temporary) {
    CheckInactive();
    temporary_ = temporary;
    // Setting it back to false leaves DatabaseName at "TEMP".
    if (temporary) SetDatabaseName(STempDatabase);
}

void TZDBTable::SetMasterFields(const std::string& names) {
    masterLink_.SetFieldNames(names);
}

void TZDBTable::SetMasterSource(TDataSource* source) {
    // The circular check runs only for a non-null source; null simply detaches the master.
    if (source && IsLinkedTo(source)) DatabaseError(SCircularDataLink, this);
    masterLink_.SetDataSource(source);
}

void TZDBTable::SetIndexName(const std::string& name) {
    indexName_ = name;
    // IndexName and IndexFieldNames exclude each other: setting one clears the other.
    indexFieldNames_.clear();
    IndexChanged();
}

void TZDBTable::SetIndexFieldNames(const std::string& names) {
    indexFieldNames_ = names;
    indexName_.clear();
    IndexChanged();
}

void TZDBTable::IndexChanged() {
    // On a closed table the new index only takes effect at open, through PrepareCursor.
    if (!Active()) return;
    CheckBrowseMode();
    SelectIndex(CheckCursor(ZDBNoCursorTable));
    BuildIndexFieldList();
    // The link range uses the fields of the current index, so it must be rebuilt after the index
    // is switched and before the cursor range is applied.
    if (masterLink_.Active() && !masterLink_.Fields().empty()) SetLinkRange();
    SetCursorRange();
    // Repositions and refreshes the buffers last, once index and ranges are final.
    CursorPosChanged();
    UpdateCursorPos();
    Resync(0);
}

void TZDBTable::SelectIndex(TZDBCursor& cursor) {
    if (!indexFieldNames_.empty()) {
        // Refreshes the definitions first so that the field list is matched against the indexes
        // the table has now.
        IndexDefs().Update();
        cursor.SetIndexName(IndexDefs().FindIndexForFields(indexFieldNames_).Name());
    } else {
        cursor.SetIndexName(indexName_);
    }
}

bool TZDBTable::Exists() {
    // Without a DatabaseName it answers false without trying; any exception also gives false.
    if (DatabaseName().empty()) return false;
    try {
        TZDBTableOperation use(*this, TZDBDataSetUsage::Exists);
        return Database()->TableExists(tableName_);
    } catch (...) {
        return false;
    }
}

void TZDBTable::UpdateIndexDefs() {
    TZDBTableOperation use(*this, TZDBDataSetUsage::IndexDefs);
    // Holds a cursor only when the table is closed; it is freed when the method returns.
    std::unique_ptr<TZDBCursor> separate;
    TZDBAdvIndexDefs indexes;
    indexes.AssignFromEngine(ReadingCursor(separate).IndexDefs());
    // The old list is cleared only after the engine's definitions were read, so a failed read
    // leaves it intact.
    indexDefs_.Clear();
    for (int32_t i = 0; i < indexes.Count(); ++i) {
        const TZDBAdvIndexDef& index = indexes.Items(i);
        TIndexDef& def = indexDefs_.Add(index.Name, index.Fields, index.Options);
        def.SetDescFields(index.DescFields);
        def.SetCaseInsFields(index.CaseInsFields);
    }
}

// --- the cursor ---------------------------------------------------------------------------------

std::unique_ptr<TZDBCursor> TZDBTable::NewTableCursor(bool exclusive) {
    if (IsBlank(tableName_)) DatabaseError(SNoTableName, this);
    TZDBDatabase* database = Database();
    IZDBEngineSession* session = database ? database->EngineSession() : nullptr;
    std::unique_ptr<TZDBCursor> cursor = session ? session->CreateCursor() : nullptr;
    // A missing database, a missing engine session and a failed creation all end here, so database
    // is non-null in the lines below.
    if (!cursor) throw EZDBException(SCannotCreateHandle, ZDBCannotCreateHandle);
    TZDBCursorSettings& settings = cursor->Settings();
    settings.TableName = tableName_;
    settings.Exclusive = exclusive;
    settings.ReadOnly = ReadOnly() || database->ReadOnly();
    settings.InMemory = InMemory();
    settings.Temporary = temporary_;
    settings.NoTemporaryFiles =
        InMemory() || (database->Temporary() ? noTemporaryFiles_ : database->DisableTempFiles());
    // True only while RepairTable opens its cursor.
    settings.RepairMode = repairMode_;
    return cursor;
}

std::unique_ptr<TZDBCursor> TZDBTable::CreateHandle() {
    std::unique_ptr<TZDBCursor> cursor = NewTableCursor(exclusive_);
    // In-memory and temporary tables can be made on open from the component's definitions.
    if (InMemory() || temporary_) {
        TZDBFieldDefs fields;
        TZDBIndexDefs indexes;
        TZDBConstraintDefs constraints;
        // Can throw on bad definitions before anything is opened.
        PrepareFieldDefs();
        BuildEngineDefs(fields, indexes, constraints);
        cursor->Settings().CreateIfMissing = true;
        cursor->Open(&fields, &indexes, &constraints);
    } else {
        cursor->Open(nullptr, nullptr, nullptr);
    }
    // ReadOnly is taken from the cursor settings as they stand after Open.
    SetReadOnly(cursor->Settings().ReadOnly);
    // Marks the index definitions stale so that their next use reads them again.
    indexDefs_.SetUpdated(false);
    return cursor;
}

void TZDBTable::PrepareCursor() {
    SelectIndex(CheckCursor(ZDBNoCursorTable));
}

TZDBCursor& TZDBTable::ReadingCursor(std::unique_ptr<TZDBCursor>& separate) {
    // When the table is open, its own cursor is used and separate stays empty.
    if (Cursor()) return *Cursor();
    separate = NewTableCursor(false);
    separate->Open(nullptr, nullptr, nullptr);
    return *separate;
}

TZDBCursor& TZDBTable::StructureCursor(std::unique_ptr<TZDBCursor>& separate) {
    // An open table must be in browse mode and works through its own cursor; a closed one gets an
    // exclusive separate cursor.
    if (Active()) {
        CheckBrowseMode();
        return CheckCursor(ZDBNoCursorTable);
    }
    separate = NewTableCursor(true);
    separate->Open(nullptr, nullptr, nullptr);
    return *separate;
}

void TZDBTable::CheckNotInTransaction(int32_t code, const char* operation) {
    // Refuses only when there is a database and it is in a transaction; the error code is the
    // caller's.
    if (Database() && Database()->InTransaction())
        throw EZDBException(code, SOperationInTransaction, {operation});
}

// --- definitions
// ----------------------------------------------------------------------------------

void TZDBTable::PrepareFieldDefs() {
    // Field objects made before the table exists describe fields too.
    for (int i = 0; i < FieldCount(); ++i) {
        TField* field = Fields(i);
        // Only data fields not already in FieldDefs are added, so a field object never duplicates
        // a definition.
        if (field->FieldKind() == fkData && FieldDefs().IndexOf(field->FieldName()) < 0)
            FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(),
                            field->Required());
    }
    // FieldDefs supply the advanced definitions only when there are none; otherwise advFieldDefs_
    // take precedence.
    if (advFieldDefs_.Count() == 0) {
        for (int i = 0; i < FieldDefs().Count(); ++i) {
            const TFieldDef& def = FieldDefs().Items(i);
            TZDBAdvFieldDef& field = advFieldDefs_.Add(def.Name());
            field.ClientType = def.DataType();
            field.Size = def.Size();
            field.Required = def.Required();
        }
    }
    // FieldDefs is rebuilt from advFieldDefs_, so its order and contents follow them.
    FieldDefs().Clear();
    for (int32_t i = 0; i < advFieldDefs_.Count(); ++i) {
        TZDBAdvFieldDef& field = advFieldDefs_.Items(i);
        if (field.Name.empty())
            throw EZDBException(ZDBMissingFieldName, SMissingFieldName, {i + 1, tableName_});
        field.CompleteTypes();
        const bool sized =
            IsAdvancedStringType(field.EngineType) || IsAdvancedBytesType(field.EngineType);
        // String and bytes types need a positive size; other types accept any size.
        if (sized && field.Size <= 0)
            throw EZDBException(
                ZDBBadFieldSize, SBadFieldSize,
                {tableName_, field.Name, AdvancedTypeName(field.EngineType), field.Size});
        // With a compression algorithm set, the level must be 1 to 9, so level 0 raises; with
        // algorithm 0 the level is not checked.
        if (IsAdvancedBlobType(field.EngineType) && field.BlobCompressionAlgorithm != 0 &&
            (field.BlobCompressionLevel < 1 || field.BlobCompressionLevel > 9))
            throw EZDBException(ZDBBadCompressionMode, SBadCompressionMode,
                                {field.Name, tableName_});
        FieldDefs().Add(field.Name, field.ClientType, field.Size, field.Required);
    }
}

void TZDBTable::BuildEngineDefs(TZDBFieldDefs& fields, TZDBIndexDefs& indexes,
                                TZDBConstraintDefs& constraints) {
    advFieldDefs_.ToEngineFields(fields);
    // Advanced index definitions take precedence; only when there are none are IndexDefs converted
    // through TZDBAdvIndexDef.
    if (advIndexDefs_.Count() > 0) {
        advIndexDefs_.ToEngineIndexes(indexes);
    } else {
        for (int i = 0; i < indexDefs_.Count(); ++i) {
            const TIndexDef& def = indexDefs_.Items(i);
            TZDBAdvIndexDef index;
            index.Name = def.Name();
            index.Fields = def.Fields();
            index.DescFields = def.DescFields();
            index.CaseInsFields = def.CaseInsFields();
            index.Options = def.Options();
            index.ToEngineIndex(indexes.AddIndexDef());
        }
    }
    for (int32_t i = 0; i < advFieldDefs_.Count(); ++i) {
        const TZDBAdvFieldDef& field = advFieldDefs_.Items(i);
        // Every required field except an autoincrement one gets a NOT NULL constraint.
        if (field.Required && !IsAdvancedAutoincType(field.EngineType)) {
            TZDBConstraintDefNotNull& notNull = constraints.AddNotNull();
            notNull.TableName = tableName_;
            notNull.TargetName = field.Name;
        }
        // A check constraint is made when either bound is set; the other bound may stay null.
        if (!field.MinValue.IsNull() || !field.MaxValue.IsNull()) {
            TZDBConstraintDefCheck& check = constraints.AddCheck();
            check.TableName = tableName_;
            check.TargetName = field.Name;
            check.MinValue = field.MinValue;
            check.MaxValue = field.MaxValue;
        }
    }
}

// --- table-level operations
// -----------------------------------------------------------------------

void TZDBTable::CreateTable() {
    CheckInactive();
    if (IsBlank(tableName_)) DatabaseError(SNoTableName, this);
    TZDBTableOperation use(*this, TZDBDataSetUsage::CreateTable);
    PrepareFieldDefs();
    TZDBFieldDefs fields;
    TZDBIndexDefs indexes;
    TZDBConstraintDefs constraints;
    // The definitions are built and validated before the transaction check, so definition errors
    // are reported first.
    BuildEngineDefs(fields, indexes, constraints);
    CheckNotInTransaction(ZDBCreateTableInTransaction, "CreateTable");
    // The temporary cursor is destroyed at the end of this statement, after the table is created.
    NewTableCursor(true)->CreateTable(fields, indexes, constraints);
    indexDefs_.SetUpdated(false);
}

void TZDBTable::DeleteTable() {
    // Closes first so that the table's own cursor does not keep the table open against the
    // exclusive one.
    Close();
    TZDBTableOperation use(*this, TZDBDataSetUsage::DeleteTable);
    CheckNotInTransaction(ZDBDeleteTableInTransaction, "DeleteTable");
    NewTableCursor(true)->DeleteTable();
}

void TZDBTable::EmptyTable() {
    TZDBTableOperation use(*this, TZDBDataSetUsage::EmptyTable);
    if (!Active()) {
        NewTableCursor(true)->EmptyTable();
        return;
    }
    // The table's own cursor empties it: a second, exclusive one would find it open.
    CheckBrowseMode();
    CheckCursor(ZDBNoCursorTable).EmptyTable();
    CursorPosChanged();
    // The records are gone, so the position is reset to the first record.
    First();
}

void TZDBTable::RenameTable(const std::string& newName) {
    CheckInactive();
    TZDBTableOperation use(*this, TZDBDataSetUsage::RenameTable);
    CheckNotInTransaction(ZDBRenameTableInTransaction, "RenameTable");
    NewTableCursor(true)->RenameTable(newName);
    // Changed only when the rename did not throw.
    tableName_ = newName;
}

void TZDBTable::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                         const std::string& descFields, const std::string& caseInsFields) {
    // Both arguments are checked before the usage flag is taken or any cursor is made.
    if (IsBlank(name)) throw EZDBException(ZDBInvalidIndexName, SInvalidIndexName, {name});
    if (IsBlank(fields)) throw EZDBException(ZDBIndexFieldMissing, SCannotFindIndexField, {fields});
    TZDBTableOperation use(*this, TZDBDataSetUsage::AddIndex);
    CheckNotInTransaction(ZDBAddIndexInTransaction, "AddIndex");
    TZDBAdvIndexDef def;
    def.Name = name;
    def.Fields = fields;
    def.DescFields = descFields;
    def.CaseInsFields = caseInsFields;
    def.Options = options;
    TZDBIndexDef index;
    def.ToEngineIndex(index);
    std::unique_ptr<TZDBCursor> separate;
    TZDBCursor& cursor = StructureCursor(separate);
    {
        // The exclusive lock is released when this block ends, including when AddIndex throws.
        TExclusiveTableLock lock(cursor, tableName_);
        cursor.AddIndex(index);
    }
    indexDefs_.SetUpdated(false);
}

void TZDBTable::DeleteIndex(const std::string& name) {
    TZDBTableOperation use(*this, TZDBDataSetUsage::DeleteIndex);
    CheckNotInTransaction(ZDBDeleteIndexInTransaction, "DeleteIndex");
    std::unique_ptr<TZDBCursor> separate;
    StructureCursor(separate).DeleteIndex(name);
    indexDefs_.SetUpdated(false);
}

void TZDBTable::RenameField(const std::string& oldName, const std::string& newName) {
    TZDBTableOperation use(*this, TZDBDataSetUsage::RenameField);
    CheckNotInTransaction(ZDBRenameFieldInTransaction, "RenameField");
    std::unique_ptr<TZDBCursor> separate;
    StructureCursor(separate).RenameField(oldName, newName);
}

void TZDBTable::RepairTable() {
    TZDBTableOperation use(*this, TZDBDataSetUsage::Repair);
    repairMode_ = true;
    // repairMode_ is reset on both paths so that later cursors open normally.
    try {
        NewTableCursor(true)->Open(nullptr, nullptr, nullptr);
    } catch (...) {
        repairMode_ = false;
        throw;
    }
    repairMode_ = false;
}

int64_t TZDBTable::GetLastSequenceValue(int32_t fieldNo) {
    TZDBTableOperation use(*this, TZDBDataSetUsage::FieldDefs);
    std::unique_ptr<TZDBCursor> separate;
    // Converts the 1-based field number to the cursor's 0-based one: field 1 becomes 0.
    return ReadingCursor(separate).GetLastSequenceValue(fieldNo - 1);
}

int64_t TZDBTable::GetLastSequenceValue(const std::string& fieldName) {
    return GetLastSequenceValue(FieldByName(fieldName)->FieldNo());
}

std::string TZDBTable::FindOrCreateIndex(const std::string& fields, const std::string& descFields,
                                         const std::string& caseInsFields) {
    TIndexColumns columns = IndexColumns(fields, descFields, caseInsFields);
    std::string name;
    // Needs an open cursor; CheckCursor raises otherwise.
    CheckCursor(ZDBNoCursorTable)
        .FindOrCreateIndex(columns.Fields, columns.Directions, columns.Cases, name);
    indexDefs_.SetUpdated(false);
    return name;
}

bool TZDBTable::IndexExists(const std::string& fields, const std::string& descFields,
                            const std::string& caseInsFields) {
    TIndexColumns columns = IndexColumns(fields, descFields, caseInsFields);
    return CheckCursor(ZDBNoCursorTable)
        .IndexExists(columns.Fields, columns.Directions, columns.Cases);
}

void TZDBTable::SetSearchConditions(const std::string& fields, const std::string& descFields,
                                    const std::string& caseInsFields) {
    TIndexColumns columns = IndexColumns(fields, descFields, caseInsFields);
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorTable);
    cursor.SetSearchConditions(columns.Fields, columns.Directions, columns.Cases);
    // Whatever index the cursor chose becomes IndexName, which clears IndexFieldNames; the index
    // field list is then rebuilt to match.
    indexName_ = cursor.IndexName();
    indexFieldNames_.clear();
    indexDefs_.SetUpdated(false);
    BuildIndexFieldList();
}
