// TZDBTable: copying a table, importing another dataset and restructuring a table. All three copy
// records field by field (fields of the same name) and report what they could not copy.
#include "client/ClientConsts.h"
#include "client/Database.h"
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "platform/db/Field.h"
#include "platform/os/OSRandom.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Format.h"

#include <algorithm>
#include <exception>

using namespace ZDBClientConsts;

namespace {

// Holds the table data's lock of a cursor for a scope.
class TTableDataLock {
public:
    // Locks the cursor's table data in the constructor and unlocks it in the destructor, so the
    // lock is released even when the guarded code throws; the cursor must outlive this object.
    explicit TTableDataLock(TZDBCursor& cursor) : cursor_(cursor) { cursor_.LockTableData(); }
    ~TTableDataLock() { cursor_.UnlockTableData(); }
    TTableDataLock(const TTableDataLock&) = delete;
    TTableDataLock& operator=(const TTableDataLock&) = delete;

private:
    TZDBCursor& cursor_;
};

// An error either raised or, with ignoreErrors, kept in the error text.
bool Report(const EZDBException& error, bool ignoreErrors, std::string& errorText) {
    // With ignoreErrors false the exception is rethrown; otherwise its message plus CRLF is
    // appended and false is returned, so callers can write return finish(Report(...)) for both
    // outcomes.
    if (!ignoreErrors) throw error;
    errorText += error.Message() + "\r\n";
    return false;
}

// Digits from OSRandom, appended to the temporary database and table names below so they are
// unlikely to clash with existing ones.
std::string RandomSuffix() {
    return std::to_string(OSRandom(1000000));
}

// Puts a table back where it was (open on its record, or closed) when the scope ends.
class TTablePosition {
public:
    // A bookmark is taken only from an active table; a closed table keeps a default bookmark that
    // the destructor never uses.
    explicit TTablePosition(TZDBTable& table)
        : table_(table), wasActive_(table.Active()),
          bookmark_(wasActive_ ? table.GetBookmark() : TBookmark{}) {}
    ~TTablePosition() {
        // Exceptions are swallowed because this runs at scope end, possibly while another
        // exception is already unwinding.
        try {
            if (wasActive_)
                table_.GotoBookmark(bookmark_);
            else
                table_.Close();
        } catch (...) {
            // The record may be gone meanwhile; the table stays where it is.
        }
    }
    TTablePosition(const TTablePosition&) = delete;
    TTablePosition& operator=(const TTablePosition&) = delete;

private:
    TZDBTable& table_;
    bool wasActive_;
    TBookmark bookmark_;
};

} // namespace

// Field definitions come from the engine cursor, then each field's Required flag is replaced by
// this dataset's field definition of the same name; fields without such a definition keep the
// engine's value. Needs an open cursor, else CheckCursor fails.
void TZDBTable::TakeDefinitionsFromCursor(TZDBAdvFieldDefs& fields, TZDBAdvIndexDefs& indexes) {
    const TZDBCursor& cursor = CheckCursor(ZDBNoCursorTable);
    fields.AssignFromEngine(cursor.FieldDefs());
    for (int32_t i = 0; i < fields.Count(); ++i) {
        TZDBAdvFieldDef& field = fields.Items(i);
        const int index = FieldDefs().IndexOf(field.Name);
        if (index >= 0) field.Required = FieldDefs().Items(index).Required();
    }
    TZDBAdvIndexDefs all;
    all.AssignFromEngine(cursor.IndexDefs());
    indexes.Assign(all, true);
}

// Fields are paired by name once, before the loop: only data fields (fkData) of the source, and
// only those the target has, so other fields are skipped without a message.
bool TZDBTable::CopyRecords(TDataSet& source, TZDBTable& target, std::string& errorText,
                            const std::string& tableLabel, int progressFrom, int progressTo,
                            bool ignoreErrors, const TProgressEvent& progress) {
    std::vector<std::pair<TField*, TField*>> pairs;
    for (int i = 0; i < source.FieldCount(); ++i) {
        TField* field = source.Fields(i);
        if (field->FieldKind() != fkData) continue;
        if (TField* targetField = target.FindField(field->FieldName()))
            pairs.emplace_back(field, targetField);
    }
    // Null for datasets of other libraries; those are copied through variants instead.
    auto* engineSource = dynamic_cast<TZDBDataSet*>(&source);
    // At least 1, so the progress division below never divides by zero when RecordCount is 0.
    const int total = std::max(source.RecordCount(), 1);
    int recordNo = 0;
    source.First();
    while (!source.Eof()) {
        ++recordNo;
        try {
            target.Append();
            for (auto& [field, targetField] : pairs) {
                try {
                    if (engineSource)
                        engineSource->CopyFieldTo(*field, target, *targetField);
                    else
                        targetField->SetAsVariant(field->AsVariant());
                } catch (const std::exception& error) {
                    // A failed field is cleared and logged, but the rest of the record is still
                    // copied and posted.
                    if (!ignoreErrors) throw;
                    targetField->Clear();
                    errorText += Format(SCopyFieldError,
                                        {tableLabel, recordNo, field->FieldName(), error.what()});
                }
            }
            target.Post();
        } catch (const std::exception& error) {
            // Discards the half-built row so the next Append starts clean; the state is checked
            // because Append itself may have failed before entering insert mode.
            if (target.State() == dsInsert) target.Cancel();
            if (!ignoreErrors) throw;
            errorText += Format(SCopyRecordError, {tableLabel, recordNo, error.what()});
        }
        if (progress) {
            bool continueWork = true;
            // Scales the record number into the caller's band, e.g. from 0, to 100, 250 records,
            // record 50: 0 + 100 * 50 / 250 = 20.
            progress(this, progressFrom + (progressTo - progressFrom) * recordNo / total,
                     continueWork);
            // The current record has already been posted or cancelled; the message goes to
            // errorText and copying stops.
            if (!continueWork) {
                errorText += STerminated;
                return false;
            }
        }
        source.Next();
    }
    return true;
}

bool TZDBTable::CopyTable(const std::string& newName, std::string& errorText, int progressFrom,
                          int progressTo, bool copyIndexes, bool overwrite, bool ignoreErrors,
                          const std::string& password, const std::string& targetFile) {
    // Snapshot of errorText: finish reports success only if nothing was added, so ignored errors
    // still give false.
    const std::string before = errorText;
    TTablePosition position(*this);
    // Close then Open leaves the table active with a cursor, which TakeDefinitionsFromCursor
    // needs; TTablePosition puts it back afterwards.
    Close();
    Open();

    // The target connection: another file, the memory database, or this table's connection.
    const bool toMemory = AnsiSameText(targetFile, SMemoryDatabase);
    // With an empty targetFile the copy stays in this table's database; another file gets a
    // temporary connection under a random name, opened silently and destroyed on every return
    // path.
    std::unique_ptr<TZDBDatabase> targetConnection;
    std::string targetDatabase = DatabaseName();
    if (toMemory) {
        targetDatabase = SMemoryDatabase;
    } else if (!targetFile.empty()) {
        targetDatabase = "TempDb" + RandomSuffix();
        targetConnection = std::make_unique<TZDBDatabase>(nullptr);
        targetConnection->SetSessionName(SessionName());
        targetConnection->SetDatabaseName(targetDatabase);
        targetConnection->SetDatabaseFileName(targetFile);
        targetConnection->SetPassword(password);
        targetConnection->SetSilentMode(true);
        try {
            targetConnection->Open();
        } catch (const std::exception& error) {
            // Returns plain false here: the appended message already makes the result a failure.
            if (!ignoreErrors) throw;
            errorText += std::string(error.what()) + "\r\n";
            return false;
        }
    }

    auto finish = [&](bool result) { return result && errorText == before; };

    // Copying onto the same table in the same database is refused.
    if (AnsiSameText(targetDatabase, DatabaseName()) && AnsiSameText(newName, tableName_))
        return finish(
            Report(EZDBException(ZDBCopyIntoItself, SCopyIntoItself, {DatabaseName(), tableName_}),
                   ignoreErrors, errorText));
    // Records are copied through field objects, so a definition without one would lose its data
    // silently; this is reported instead.
    for (int i = 0; i < FieldDefs().Count(); ++i)
        if (!FindField(FieldDefs().Items(i).Name()))
            return finish(Report(EZDBException(ZDBCopyNoFieldObject, SCopyNoFieldObject,
                                               {tableName_, FieldDefs().Items(i).Name()}),
                                 ignoreErrors, errorText));

    TZDBTable target(nullptr);
    target.SetSessionName(SessionName());
    target.SetDatabaseName(targetDatabase);
    target.SetTableName(newName);
    TZDBAdvIndexDefs indexes;
    // The target takes this cursor's field definitions; indexes are read anyway but applied only
    // with copyIndexes.
    TakeDefinitionsFromCursor(target.AdvFieldDefs(), indexes);
    if (copyIndexes) target.AdvIndexDefs().Assign(indexes);
    if (target.Exists()) {
        // Without overwrite an existing target is an error, with its own code for the memory
        // database; with overwrite it is dropped and recreated.
        if (!overwrite)
            return finish(Report(EZDBException(toMemory ? ZDBMemoryTargetExists : ZDBTargetExists,
                                               STargetExists, {targetDatabase, newName}),
                                 ignoreErrors, errorText));
        target.DeleteTable();
    }
    try {
        target.CreateTable();
    } catch (const std::exception& error) {
        // The creation error is wrapped so the message names the target database and table.
        return finish(Report(EZDBException(ZDBCreateTargetError, SCreateTargetError,
                                           {targetDatabase, newName, error.what()}),
                             ignoreErrors, errorText));
    }

    if (BeforeCopy) BeforeCopy(this);
    target.Open();
    const bool completed = CopyRecords(*this, target, errorText, tableName_, progressFrom,
                                       progressTo, ignoreErrors, OnCopyProgress);
    target.Close();
    if (AfterCopy) AfterCopy(this);
    // False if the user stopped the copy or if any message was added, even one ignored.
    return finish(completed);
}

bool TZDBTable::ImportTable(TDataSet& source, std::string& errorText,
                            const TIndexDefs* sourceIndexDefs) {
    // Clearing the filter and requiring an inactive table come before the definitions are wiped,
    // since the table is rebuilt from scratch.
    SetFiltered(false);
    const std::string before = errorText;
    CheckInactive();
    indexDefs_.Clear();
    FieldDefs().Clear();
    advFieldDefs_.Clear();
    advIndexDefs_.Clear();

    auto* engineSource = dynamic_cast<TZDBTable*>(&source);
    // An engine table with an open cursor gives its own field and index definitions;
    // sourceIndexDefs is then ignored.
    if (engineSource && engineSource->Cursor()) {
        engineSource->TakeDefinitionsFromCursor(advFieldDefs_, advIndexDefs_);
    } else {
        source.FieldDefs().Update();
        for (int i = 0; i < source.FieldDefs().Count(); ++i) {
            const TFieldDef& def = source.FieldDefs().Items(i);
            FieldDefs().Add(def.Name(), def.DataType(), def.Size(), def.Required());
        }
        // The null check sits in the loop condition, so a missing sourceIndexDefs simply gives no
        // indexes.
        for (int i = 0; sourceIndexDefs && i < sourceIndexDefs->Count(); ++i) {
            const TIndexDef& def = sourceIndexDefs->Items(i);
            // An index without fields cannot be built; it is skipped with a note, which alone
            // makes the import return false.
            if (def.Fields().empty()) {
                errorText += Format(SImportIndexSkipped, {def.Name()});
                continue;
            }
            TZDBAdvIndexDef& index = advIndexDefs_.Add(def.Name(), def.Fields(), def.Options());
            index.DescFields = def.DescFields();
            index.CaseInsFields = def.CaseInsFields();
        }
        // Only the first unnamed index gets the primary index name; later unnamed ones keep an
        // empty name.
        for (int32_t i = 0; i < advIndexDefs_.Count(); ++i)
            if (advIndexDefs_.Items(i).Name.empty()) {
                advIndexDefs_.Items(i).Name = SPrimaryIndexName;
                break;
            }
    }

    try {
        CreateTable();
    } catch (const std::exception& error) {
        errorText += Format(SImportCreateError, {error.what()});
        return false;
    }

    Open();
    std::string log;
    try {
        // Errors are always ignored per record and collected in log; anything escaping the copy is
        // added to log too, then everything goes into errorText under one SImportCopyError
        // heading.
        TTableDataLock lock(CheckCursor(ZDBNoCursorTable));
        if (BeforeImport) BeforeImport(this);
        CopyRecords(source, *this, log, tableName_, 0, 100, true, OnImportProgress);
        if (AfterImport) AfterImport(this);
    } catch (const std::exception& error) {
        log += std::string(error.what()) + "\r\n";
    }
    if (!log.empty()) errorText += Format(SImportCopyError, {log});
    Close();
    return errorText == before;
}

bool TZDBTable::RestructureTable(std::string& errorText) {
    CheckInactive();
    const std::string name = tableName_;
    // The old table is renamed aside, e.g. Orders becomes OLD_Orders_ plus random digits, so the
    // new one can be created under the original name.
    const std::string oldName = "OLD_" + name + "_" + RandomSuffix();
    RenameTable(oldName);

    TZDBTable created(nullptr);
    created.SetSessionName(SessionName());
    created.SetDatabaseName(DatabaseName());
    // The new table keeps the memory and temporary settings and takes this object's field and
    // index definitions, which hold the new structure.
    created.SetInMemory(InMemory());
    created.SetTemporary(Temporary());
    created.SetTableName(name);
    created.AdvFieldDefs().Assign(advFieldDefs_);
    created.AdvIndexDefs().Assign(advIndexDefs_);
    try {
        created.CreateTable();
    } catch (const EZDBException& error) {
        // Every creation failure first renames the old table back, so the table is left as it was.
        RenameTable(name);
        // Creating a table inside a transaction becomes a restructure-specific exception that is
        // thrown, not merely logged.
        if (error.NativeError() == ZDBCreateTableInTransaction)
            throw EZDBException(ZDBRestructureInTransaction, SOperationInTransaction,
                                {"RestructureTable"});
        errorText += Format(SRestructureCreateError, {error.what()});
        return false;
    } catch (const std::exception& error) {
        RenameTable(name);
        errorText += Format(SRestructureCreateError, {error.what()});
        return false;
    }

    std::string log;
    bool completed = false;
    try {
        created.Open();
        // The filter is switched off so every record of the old table is copied.
        const bool filtered = Filtered();
        SetFiltered(false);
        Open();
        if (BeforeRestructure) BeforeRestructure(this);
        // Copies from this object, now naming the old table, into the new one; progress runs 0 to
        // 99.
        completed = CopyRecords(*this, created, log, name, 0, 99, true, OnRestructureProgress);
        if (AfterRestructure) AfterRestructure(this);
        Close();
        SetFiltered(filtered);
        created.Close();
    } catch (const std::exception& error) {
        log += std::string(error.what()) + "\r\n";
        Close();
        created.Close();
    }

    if (completed && log.empty()) {
        try {
            // Deletes the old table under its temporary name; if that fails the new table stays
            // and the old one keeps the temporary name.
            DeleteTable();
        } catch (const std::exception& error) {
            errorText += Format(SRestructureDeleteError, {error.what()});
            // On both paths this object points at the original name again, which the new table now
            // holds.
            tableName_ = name;
            return false;
        }
        tableName_ = name;
        return true;
    }
    // Nothing is lost: the new table goes and the old one takes its name back.
    errorText += log;
    created.DeleteTable();
    RenameTable(name);
    return false;
}
