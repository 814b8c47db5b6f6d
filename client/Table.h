#pragma once
// TZDBTable: direct access to one table by name. It opens a cursor on TableName, orders the
// records by IndexName or IndexFieldNames, restricts them by key ranges and by a master dataset,
// and offers the table-level operations (create, delete, empty, rename, indexes, rename a field,
// copy, repair, import, restructure).
//
// Table-level operations hold a usage flag of the dataset (so the connection stays open) and work
// through a separate cursor with exclusive access, freed on every path; inside a transaction the
// structural ones refuse with "Cannot perform '%s' operation on a database in transaction".
//
// Keys: six key buffers (search key, range start, range end, applied start, applied end, saved
// key) laid out like record buffers; after the field area each keeps a modified byte, an
// exclusive byte and a 32-bit key field count (0: all fields of the current index).
// SetRangeStart / SetRangeEnd enter the set-key state on their buffer; Post keeps the key, Cancel
// restores it. ApplyRange hands the keys to the cursor and moves to the first record (nothing
// happens when the keys equal the applied ones); CancelRange drops them.
//
// Master-detail: with MasterSource and MasterFields the detail's range follows the master's
// record (its MasterFields values as the first fields of the current index), a new detail record
// takes those values, and a closed master cancels the range.
//
// Copying (CopyTable, ImportTable, RestructureTable) reports every field it had to leave NULL and
// every record it could not copy in the error text, and answers false whenever that text grew:
// nothing that lost data reports plain success.
#include "client/AdvFieldDefs.h"
#include "client/AdvIndexDefs.h"
#include "client/DataSet.h"
#include "platform/db/IndexDefs.h"
#include "platform/db/MasterDataLink.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TZDBConstraintDefs;

// The settings of exporting a table to SQL text.
struct TZDBExportToSqlOptions {
    bool Structure = true;
    bool AddDropTable = true;
    bool BlobSettings = false;
    bool Data = false;
    bool FieldNamesInInserts = false;
};

class TZDBTable : public TZDBDataSet {
public:
    using TProgressEvent = std::function<void(TComponent* sender, int percent, bool& continueWork)>;

    explicit TZDBTable(TComponent* owner = nullptr);
    ~TZDBTable() override;

    // Published properties.
    bool StoreDefs() const { return storeDefs_; }
    void SetStoreDefs(bool store) { storeDefs_ = store; }
    TIndexDefs& IndexDefs() { return indexDefs_; }
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& names);
    const std::string& IndexName() const { return indexName_; }
    void SetIndexName(const std::string& name);
    const std::string& TableName() const { return tableName_; }
    // Closed table only ("Cannot perform this operation on an open dataset").
    void SetTableName(const std::string& name);
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool exclusive);
    // False without a DatabaseName and on any error.
    bool Exists();
    const std::string& MasterFields() const { return masterLink_.FieldNames(); }
    void SetMasterFields(const std::string& names);
    TDataSource* MasterSource() const { return masterLink_.DataSource(); }
    // "Circular datalinks are not allowed" for a source that leads back to this table.
    void SetMasterSource(TDataSource* source);
    TZDBExportToSqlOptions& ExportToSqlOptions() { return exportToSqlOptions_; }
    TNotifyEvent BeforeCopy, AfterCopy, BeforeImport, AfterImport, BeforeRestructure,
        AfterRestructure;
    TProgressEvent OnCopyProgress, OnImportProgress, OnRestructureProgress;
    // Published for the forms that set them; no operation of this component exports or
    // batch-moves records yet, so nothing fires them.
    TNotifyEvent BeforeExport, AfterExport, BeforeBatchMove, AfterBatchMove;
    TProgressEvent OnExportProgress, OnBatchMoveProgress;

    // Non-published settings.
    bool Temporary() const { return temporary_; }
    // True also sets DatabaseName to "TEMP".
    void SetTemporary(bool temporary);
    // For a connection that a session created by itself: keep temporary work data in memory.
    bool NoTemporaryFiles() const { return noTemporaryFiles_; }
    void SetNoTemporaryFiles(bool value) { noTemporaryFiles_ = value; }
    TZDBAdvFieldDefs& AdvFieldDefs() { return advFieldDefs_; }
    TZDBAdvIndexDefs& AdvIndexDefs() { return advIndexDefs_; }

    // Table-level operations.
    void CreateTable();
    void DeleteTable();
    void EmptyTable();
    void RenameTable(const std::string& newName);
    void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                  const std::string& descFields = {}, const std::string& caseInsFields = {});
    void DeleteIndex(const std::string& name);
    void RenameField(const std::string& oldName, const std::string& newName);
    // Opens the table in the table layer's repair mode, which checks and repairs it.
    void RepairTable();
    // Copies the table with its records into newName: in this table's database, in the file
    // targetFile (opened with password), or in "MEMORY". False when anything was not copied
    // (see the error text) or the copy was stopped.
    // OnCopyProgress may stop it ("Terminated by User." ends the error text).
    bool CopyTable(const std::string& newName, std::string& errorText, int progressFrom = 0,
                   int progressTo = 100, bool copyIndexes = true, bool overwrite = false,
                   bool ignoreErrors = false, const std::string& password = {},
                   const std::string& targetFile = {});
    // Creates this table with the source's structure and copies the source's records; true when
    // the error text is unchanged.
    bool ImportTable(TDataSet& source, std::string& errorText,
                     const TIndexDefs* sourceIndexDefs = nullptr);
    // Rebuilds the table with the structure now in AdvFieldDefs / AdvIndexDefs.
    bool RestructureTable(std::string& errorText);

    // Keys and ranges.
    void SetKey();
    void EditKey();
    bool GotoKey();
    void SetRangeStart();
    void SetRangeEnd();
    void EditRangeStart();
    void EditRangeEnd();
    void ApplyRange();
    void CancelRange();
    // The current key buffer's settings (set-key state).
    bool KeyExclusive() const;
    void SetKeyExclusive(bool exclusive);
    int32_t KeyFieldCount() const;
    void SetKeyFieldCount(int32_t count);

    // The last value this session drew from an autoincrement or sequence field (by its 1-based
    // field number, or its name).
    int64_t GetLastSequenceValue(int32_t fieldNo);
    int64_t GetLastSequenceValue(const std::string& fieldName);

    // Used by the relational operators: the cursor's index slots, and search conditions that
    // make the chosen index current.
    std::string FindOrCreateIndex(const std::string& fields, const std::string& descFields,
                                  const std::string& caseInsFields);
    bool IndexExists(const std::string& fields, const std::string& descFields,
                     const std::string& caseInsFields);
    // Makes the cursor choose (or make) an index over the condition fields; that index becomes
    // the table's IndexName.
    void SetSearchConditions(const std::string& fields, const std::string& descFields,
                             const std::string& caseInsFields);

    void Post() override;
    void Cancel() override;
    TDataSource* GetDataSource() const override { return masterLink_.DataSource(); }
    void UpdateIndexDefs() override;

protected:
    std::unique_ptr<TZDBCursor> CreateHandle() override;
    TRecordBuffer KeyBuffer() const override { return keyBuffer_; }
    void PrepareCursor() override;
    void AfterCursorOpen() override;
    void BeforeCursorClose() override;
    void DoOnNewRecord() override;

private:
    enum TKeyIndex { kiSearch, kiRangeStart, kiRangeEnd, kiAppliedStart, kiAppliedEnd, kiSaved };
    static constexpr int kKeyCount = 6;

    // A cursor on this table for a table-level operation, not opened.
    std::unique_ptr<TZDBCursor> NewTableCursor(bool exclusive);
    // The open cursor when the table is open, else a separate shared one, opened.
    TZDBCursor& ReadingCursor(std::unique_ptr<TZDBCursor>& separate);
    // The open cursor when the table is open, else a separate exclusive one, opened.
    TZDBCursor& StructureCursor(std::unique_ptr<TZDBCursor>& separate);
    void CheckNotInTransaction(int32_t code, const char* operation);
    void SelectIndex(TZDBCursor& cursor);
    void IndexChanged();
    // Completes the advanced definitions (or derives them from FieldDefs) and checks them.
    void PrepareFieldDefs();
    void BuildEngineDefs(TZDBFieldDefs& fields, TZDBIndexDefs& indexes,
                         TZDBConstraintDefs& constraints);

    TRecordBuffer Key(TKeyIndex index) const {
        return keys_[index].empty() ? nullptr : keys_[index].data();
    }
    void ClearKey(TKeyIndex index);
    void CopyKey(TKeyIndex from, TKeyIndex to);
    void BeginSetKey(TKeyIndex index, bool clear);
    bool KeyModified(TKeyIndex index) const;
    void SetKeyModified(TKeyIndex index, bool modified);
    bool KeyExclusiveOf(TKeyIndex index) const;
    int32_t KeyFieldCountOf(TKeyIndex index) const;
    bool SameKey(TKeyIndex a, TKeyIndex b) const;
    // Gives the cursor the applied range (or none).
    void SetCursorRange();
    // Runs f with a read lock of a shared database's table held when it can be had.
    template <typename F> void UnderReadLock(F f);

    void MasterChanged();
    void MasterDisabled();
    // The master's values into the range start and end (as the first index fields).
    void SetLinkRange();

    // Copies every record of source into target, field by field (same names), appending each
    // failure to errorText (or raising it unless ignoreErrors); false when stopped through the
    // progress event.
    bool CopyRecords(TDataSet& source, TZDBTable& target, std::string& errorText,
                     const std::string& tableLabel, int progressFrom, int progressTo,
                     bool ignoreErrors, const TProgressEvent& progress);
    // The advanced definitions of the open table as its cursor has them.
    void TakeDefinitionsFromCursor(TZDBAdvFieldDefs& fields, TZDBAdvIndexDefs& indexes);

    bool storeDefs_ = false;
    TIndexDefs indexDefs_;
    std::string indexFieldNames_;
    std::string indexName_;
    std::string tableName_;
    bool exclusive_ = false;
    TMasterDataLink masterLink_;
    TZDBExportToSqlOptions exportToSqlOptions_;
    bool temporary_ = false;
    bool noTemporaryFiles_ = false;
    bool repairMode_ = false;
    TZDBAdvFieldDefs advFieldDefs_;
    TZDBAdvIndexDefs advIndexDefs_;

    mutable std::array<std::vector<uint8_t>, kKeyCount> keys_;
    TRecordBuffer keyBuffer_ = nullptr;
    TKeyIndex keyIndex_ = kiSearch;
};
