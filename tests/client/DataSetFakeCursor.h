/*
 * A test builds TFakeTablesEngine, whose TZDBEngine creates sessions through TFakeTablesLayer;
 * each TFakeTablesSession hands out TFakeCursor objects that share one TFakeBaseSession and the
 * test's map of TFakeTable by name. Each cursor looks its table up on every call, so rows a test
 * adds, edits or erases in the map are seen on the cursor's next move. A cursor's position is the
 * current row's slot number plus BeforeFirst and AfterLast flags. BLOB text written through
 * streams waits in the cursor until Post copies it into the row. Members are built in declaration
 * order and freed in reverse, so the owner and its components go first and the map goes last.
 */
#pragma once
// An in-memory engine under the dataset tests: a table of memory records kept in a vector, and a
// cursor over it that behaves as the engine's cursor does at its interface (result codes for
// conflicts, bookmarks of new records, BLOB objects handed to the record on close), so that the
// dataset's own decisions can be checked one by one. Tests change the stored rows behind the
// cursor's back to make conflicts.
#include "FakeEngine.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/EngineSession.h"
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryStream.h"
#include "engine/cursor/Cursor.h"
#include "engine/session/BaseSession.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldData.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct TFakeTable {
    // One stored record: Slot is its identity for bookmarks, Record its memory record bytes, Blobs
    // its BLOB contents by field number.
    struct Row {
        uint16_t Slot;
        std::vector<uint8_t> Record;
        std::map<int32_t, std::string> Blobs;
    };
    TZDBFieldDefs Fields;
    TZDBIndexDefs Indexes;
    TZDBConstraintDefs Constraints;
    std::vector<Row> Rows;
    // Only grows, in AddRow and in an inserting Post, so a deleted row's slot is never reused and
    // its bookmark finds nothing.
    uint16_t NextSlot = 1;
    // Counters the tests read to see how often the dataset called Post, Edit and Delete.
    int Posts = 0, Edits = 0, Deletes = 0;
    int32_t EditResult = 0;   // a result code Edit leaves (multi-user refusals)
    int32_t InsertResult = 0; // a result code an inserting Post leaves instead of storing

    // Offsets are recalculated after each field; add every field before the first row, since
    // AddRow sizes the record from DataSize at that moment.
    TZDBFieldDef& AddField(const std::string& name, uint8_t type, int32_t size = 0) {
        TZDBFieldDef& field = Fields.AddFieldDef();
        field.Name = name;
        field.SetDataType(type, size);
        Fields.CalculateOffsets();
        return field;
    }
    int32_t DataSize() const { return Fields.MemoryRecordSize(); }
    // Linear search by slot; nullptr when the row was deleted or never existed.
    Row* Find(uint16_t slot) {
        for (Row& row : Rows)
            if (row.Slot == slot) return &row;
        return nullptr;
    }
    // Adds a stored row; values by field, NULL for an empty variant.
    void AddRow(const std::vector<TZDBVariant>& values) {
        // Each row takes the next slot and a zero-filled record of the current size.
        Row row{NextSlot++, std::vector<uint8_t>(static_cast<size_t>(DataSize()), 0), {}};
        for (int32_t i = 0; i < Fields.Count(); ++i) {
            // Missing or null values leave the field NULL: with two fields and values {5}, field 1
            // is NULL.
            if (i < static_cast<int32_t>(values.size()) && !values[i].IsNull())
                WriteFieldValue(Fields.GetFieldDef(i), i, values[i], row.Record.data());
            else
                SetFieldNull(row.Record.data(), i, true);
        }
        Rows.push_back(std::move(row));
    }
    // Here row is a position in Rows, not a slot; an index past the end throws from at().
    TZDBVariant Value(size_t row, int32_t field) const {
        return ReadFieldValue(Fields.GetFieldDef(field), field, Rows.at(row).Record.data());
    }
};

// A session that is always connected and never multi-user, whose transaction and connection calls
// do nothing.
class TFakeBaseSession : public TZDBBaseSession {
public:
    bool IsConnected() const override { return true; }
    void SetConnected(bool) override {}
    bool GetRepairMode() const override { return false; }
    void SetRepairMode(bool) override {}
    void CreateDatabase() override {}
    void GetTableNames(std::vector<std::string>&) override {}
    bool TableExists(const std::string&) override { return true; }
    void StartTransaction() override {}
    void Commit(bool) override {}
    void Rollback() override {}
    void FlushBuffers() override {}
    bool MultiUser() const override { return false; }
};

class TFakeCursor : public TZDBCursor {
public:
    TFakeCursor(TZDBBaseSession& session, std::map<std::string, TFakeTable>& tables)
        : TZDBCursor(session), tables_(tables) {}

    // The definitions passed in are ignored; fields and indexes come from the named table, and the
    // cursor starts before the first row.
    void Open(const TZDBFieldDefs*, const TZDBIndexDefs*, const TZDBConstraintDefs*) override {
        InitFieldDefs();
        AssignIndexDefs(T().Indexes);
        table_.BeforeFirst = true;
        open_ = true;
    }
    void Close() override { open_ = false; }
    void InitFieldDefs() override { AssignFieldDefs(T().Fields, T().Constraints); }

    // The position is recomputed on each call from the current slot, so rows added or erased
    // behind the cursor don't leave it at a stale index. Next and Prior loop past rows the filter
    // rejects.
    int32_t GetRecord(TZDBGetRecordMode mode) override {
        const int n = static_cast<int>(T().Rows.size());
        int at = Index();
        for (;;) {
            if (mode == grmCurrent) {
                // No current row, either at an end or because the current slot was deleted.
                if (table_.BeforeFirst || table_.AfterLast || at < 0) return grrNotFound;
            } else if (mode == grmNext) {
                // Before first gives 0, after last gives n, otherwise the following row; with 3
                // rows, moving on from position 2 gives 3 and so EOF.
                at = table_.BeforeFirst ? 0 : table_.AfterLast ? n : at + 1;
                if (at >= n) {
                    table_.AfterLast = true;
                    table_.BeforeFirst = false;
                    return grrEOF;
                }
            } else {
                // With 3 rows, after last gives 2; before first gives -1 and so BOF.
                at = table_.AfterLast ? n - 1 : table_.BeforeFirst ? -1 : at - 1;
                if (at < 0) {
                    table_.BeforeFirst = true;
                    table_.AfterLast = false;
                    return grrBOF;
                }
            }
            // Recording the slot is what lets the next Index() find this row again.
            SetRecordID({0, T().Rows[static_cast<size_t>(at)].Slot});
            const std::vector<uint8_t>& record = T().Rows[static_cast<size_t>(at)].Record;
            // The record is copied into the buffer first because the filter reads the buffer.
            std::copy(record.begin(), record.end(), Buffer());
            if (!table_.Filter || table_.Filter(Buffer())) return grrFound;
            // A filtered-out current row is reported as not found instead of moving on.
            if (mode == grmCurrent) return grrNotFound;
        }
    }
    // First and Last only set the flags; the next Next or Prior read fetches the row.
    void First() override {
        table_.BeforeFirst = true;
        table_.AfterLast = false;
    }
    void Last() override {
        table_.AfterLast = true;
        table_.BeforeFirst = false;
    }
    // Counts only rows the filter accepts.
    int64_t GetRecordCount() override {
        int64_t count = 0;
        for (TFakeTable::Row& row : T().Rows)
            if (!table_.Filter || table_.Filter(row.Record.data())) ++count;
        return count;
    }
    // The 1-based number among rows the filter accepts: with three accepted rows and the cursor on
    // the third, 3.
    int64_t GetRecNo() override {
        if (table_.BeforeFirst || table_.AfterLast) return -1;
        int64_t number = 0;
        for (TFakeTable::Row& row : T().Rows) {
            if (!table_.Filter || table_.Filter(row.Record.data())) ++number;
            if (row.Slot == table_.RecordID.Slot) return number;
        }
        return -1;
    }
    // Stops at the first accepted row whose count reaches recNo, so 0 or 1 both give the first
    // row; a number past the count (5 of 3) leaves the cursor after last.
    void SetRecNo(int64_t recNo) override {
        int64_t number = 0;
        for (TFakeTable::Row& row : T().Rows)
            if ((!table_.Filter || table_.Filter(row.Record.data())) && ++number >= recNo) {
                SetRecordID({0, row.Slot});
                return;
            }
        Last();
    }
    // A new record is all zero bytes with every field NULL.
    void InitRecord(uint8_t* buffer, bool) override {
        std::fill(buffer, buffer + DataSize(), uint8_t{0});
        for (int32_t i = 0; i < FieldDefs().Count(); ++i)
            SetFieldNull(buffer, i, true);
    }

    // Nothing is stored until an inserting Post.
    void Insert() override {}
    // Counts the call and leaves the test's chosen result code, so the dataset's handling of a
    // refused edit can be checked.
    void Edit() override {
        ++T().Edits;
        SetResult(T().EditResult);
    }
    // Drops BLOB contents written since the last Post.
    void Cancel(bool) override {
        pending_.clear();
        SetResult(crOK);
    }
    void Post(bool inserting) override {
        ++T().Posts;
        // Tails are cleared before the buffer is stored or compared with the stored row.
        ClearTextTails(Buffer());
        // A refused insert still counts as a Post, but stores nothing and keeps the pending BLOBs.
        if (inserting && T().InsertResult != crOK) return SetResult(T().InsertResult);
        if (inserting) {
            // The new row takes the buffer and the pending BLOB contents.
            TFakeTable::Row row{T().NextSlot++,
                                std::vector<uint8_t>(Buffer(), Buffer() + DataSize()),
                                std::move(pending_)};
            // The buffer gets a bookmark flagged as inserted, so a later edit or delete of this
            // record finds its slot.
            SetBookmark(Buffer(), {0, row.Slot}, TZDBBookmarkFlag::bfInserted);
            SetRecordID({0, row.Slot});
            T().Rows.push_back(std::move(row));
        } else {
            // An update finds the stored row by the buffer's bookmark; a row the test has erased
            // gives crUpdateDeleted.
            TFakeTable::Row* row = T().Find(BookmarkOf(Buffer(), BookmarkOffset()).Slot);
            if (!row) return SetResult(crUpdateDeleted);
            // The stored bytes must equal the old buffer exactly; a row the test changed, or no
            // old buffer at all, gives crUpdateModified.
            if (!OldBuffer() || !std::equal(row->Record.begin(), row->Record.end(), OldBuffer()))
                return SetResult(crUpdateModified);
            row->Record.assign(Buffer(), Buffer() + DataSize());
            // Only fields with pending content are replaced; other stored BLOBs stay.
            for (auto& [field, value] : pending_)
                row->Blobs[field] = value;
        }
        pending_.clear();
        SetResult(crOK);
    }
    // Delete compares the stored row with the current buffer, not the old one: a changed row gives
    // crDeleteModified, a missing one crDeleteDeleted.
    void Delete() override {
        const uint16_t slot = BookmarkOf(Buffer(), BookmarkOffset()).Slot;
        auto it = std::find_if(T().Rows.begin(), T().Rows.end(),
                               [&](const TFakeTable::Row& row) { return row.Slot == slot; });
        if (it == T().Rows.end()) return SetResult(crDeleteDeleted);
        if (!std::equal(it->Record.begin(), it->Record.end(), Buffer()))
            return SetResult(crDeleteModified);
        ++T().Deletes;
        // The cursor moves to the row that followed, or after last when the erased row was the
        // last.
        it = T().Rows.erase(it);
        if (it != T().Rows.end())
            SetRecordID({0, it->Slot});
        else
            Last();
        SetResult(crOK);
    }

    // Only one writing stream per field may be open at once; read streams may be many. Content
    // comes from pending text first, then from the stored row unless inserting; a deleted row
    // gives nullptr.
    TStream* OpenBlob(bool inserting, bool editing, bool, int32_t mode, int32_t fieldNo) override {
        if (mode != bomRead && blobs_.count(fieldNo))
            throw EZDBException(10115, "BLOB field already opened. FieldNo = %d, FieldName = %s",
                                {fieldNo, T().Fields.GetFieldDef(fieldNo).Name});
        std::string content;
        if (pending_.count(fieldNo)) {
            content = pending_[fieldNo];
        } else if (!inserting) {
            TFakeTable::Row* row = T().Find(BookmarkOf(Buffer(), BookmarkOffset()).Slot);
            if (!row) return nullptr;
            if (row->Blobs.count(fieldNo)) content = row->Blobs[fieldNo];
        }
        (void)editing;
        auto stream = std::make_unique<TZDBMemoryStream>();
        // A bomWrite stream starts empty, replacing the content; other modes start preloaded and
        // rewound to 0.
        if (mode != bomWrite && !content.empty()) {
            stream->Write(content.data(), static_cast<int32_t>(content.size()));
            stream->SetPosition(0);
        }
        TStream* result = stream.get();
        // Read streams live until the next CloseBlob or FreeBlobs; writing streams are kept per
        // field until their CloseBlob.
        if (mode == bomRead)
            readers_.push_back(std::move(stream));
        else
            blobs_[fieldNo] = std::move(stream);
        return result;
    }
    // Every read stream is released whatever the field; a writing stream's bytes become pending,
    // and empty content makes the field NULL.
    void CloseBlob(int32_t fieldNo) override {
        readers_.clear();
        auto it = blobs_.find(fieldNo);
        if (it == blobs_.end()) return;
        TStream& stream = *it->second;
        std::string content(static_cast<size_t>(stream.GetSize()), '\0');
        stream.SetPosition(0);
        stream.Read(content.data(), static_cast<int32_t>(content.size()));
        pending_[fieldNo] = content;
        SetFieldNull(Buffer(), fieldNo, content.empty());
        blobs_.erase(it);
    }
    // Open streams are dropped without saving their contents to pending.
    void FreeBlobs(bool) override {
        blobs_.clear();
        readers_.clear();
    }
    // Reads only what Post has stored, never pending text; a missing row or BLOB gives empty
    // bytes.
    void ReadBlobValue(const uint8_t* record, int32_t fieldNo, std::string& bytes) override {
        TFakeTable::Row* row = T().Find(BookmarkOf(record, BookmarkOffset()).Slot);
        bytes = row && row->Blobs.count(fieldNo) ? row->Blobs[fieldNo] : std::string();
    }

    // The value goes through the plain field getter and setter of the two cursors.
    void CopyFieldValue(int32_t fieldNo, TZDBCursor& target, int32_t targetFieldNo) override {
        target.SetFieldValue(targetFieldNo, GetFieldValue(fieldNo, 10501), 10502);
    }

    // Table and index structure changes, filters and searches are not available here and throw
    // through Unsupported.
    void CreateTable(const TZDBFieldDefs&, const TZDBIndexDefs&,
                     const TZDBConstraintDefs&) override {
        Unsupported();
    }
    void DeleteTable() override { Unsupported(); }
    void EmptyTable() override { Unsupported(); }
    void RenameTable(const std::string&) override { Unsupported(); }
    // Locks always succeed and unlocks do nothing.
    void LockTableData() override {}
    void UnlockTableData() override {}
    bool LockTable(uint8_t, int32_t, int32_t, bool) override { return true; }
    void UnlockTable(uint8_t, bool) override {}
    void AddIndex(const TZDBIndexDef&) override { Unsupported(); }
    void DeleteIndex(const std::string&) override { Unsupported(); }
    void DeleteAllIndexes() override { Unsupported(); }
    void FindOrCreateIndex(const std::vector<std::string>&, const std::vector<std::string>&,
                           const std::vector<std::string>&, std::string&) override {
        Unsupported();
    }
    bool IndexExists(const std::vector<std::string>&, const std::vector<std::string>&,
                     const std::vector<std::string>&) override {
        Unsupported();
    }
    void SetSearchConditions(const std::vector<std::string>&, const std::vector<std::string>&,
                             const std::vector<std::string>&) override {
        Unsupported();
    }
    void SetFilter(const std::string&, bool, bool) override { Unsupported(); }
    void ClearFilter() override {}
    bool Locate(const std::string&, const std::vector<TZDBVariant>&,
                const TZDBLocateOptions&) override {
        Unsupported();
    }
    bool GotoKey(bool) override { Unsupported(); }
    bool LocateValue(int32_t, const TZDBVariant&, const TZDBLocateOptions&) override {
        Unsupported();
    }
    // Sequences always report 0.
    int64_t GetLastSequenceValue(int32_t) override { return 0; }
    void BeginBatch() override {}
    void CommitBatch() override {}
    void RollbackBatch() override {}
    bool CheckConstraints(bool) override { return true; }

private:
    // Being noreturn lets the value-returning overrides compile with no return statement.
    [[noreturn]] static void Unsupported() {
        throw EZDBException("Not part of the fake cursor", 99999);
    }
    // The current slot's position in Rows, or -1 once that row is gone.
    int Index() const {
        for (size_t i = 0; i < T().Rows.size(); ++i)
            if (T().Rows[i].Slot == table_.RecordID.Slot) return static_cast<int>(i);
        return -1;
    }

    // The table the settings name; a missing one as the engine reports it.
    TFakeTable& T() const {
        // The table is looked up on each use, so an unknown table name throws the engine's
        // not-found error only when the cursor touches it.
        auto it = tables_.find(Settings().TableName);
        if (it == tables_.end())
            throw EZDBException(10028, "Table not found, table name = %s", {Settings().TableName});
        return it->second;
    }

    // The test's map, shared by every cursor.
    std::map<std::string, TFakeTable>& tables_;
    // BLOB contents closed after writing but not yet posted, by field number.
    std::map<int32_t, std::string> pending_;
    // Open writing streams, at most one per field.
    std::map<int32_t, std::unique_ptr<TStream>> blobs_;
    // Open read streams, kept alive for their callers until released.
    std::vector<std::unique_ptr<TStream>> readers_;
};

// Engine sessions that make fake cursors on the tables of a shared map (by table name).
class TFakeTablesSession : public TFakeEngineSession {
public:
    TFakeTablesSession(TFakeEngineState& state, TZDBConnectionSettings settings,
                       std::map<std::string, TFakeTable>& tables)
        : TFakeEngineSession(state, std::move(settings)), tables_(tables) {}
    // Every cursor of a session shares its base session and the test's tables.
    std::unique_ptr<TZDBCursor> CreateCursor() override {
        return std::make_unique<TFakeCursor>(session_, tables_);
    }

private:
    // Must outlive the cursors made from it, which hold it by reference.
    TFakeBaseSession session_;
    std::map<std::string, TFakeTable>& tables_;
};

class TFakeTablesLayer : public IZDBEngineLayer {
public:
    TFakeTablesLayer(TFakeEngineState& state, std::map<std::string, TFakeTable>& tables)
        : state_(state), tables_(tables) {}
    // Every session gets the same state and tables, so all connections see the same rows.
    std::unique_ptr<IZDBEngineSession> CreateSession(const TZDBConnectionSettings& s) override {
        return std::make_unique<TFakeTablesSession>(state_, s, tables_);
    }

private:
    TFakeEngineState& state_;
    std::map<std::string, TFakeTable>& tables_;
};

// The fake tables with an engine over them and a file for connections, made and freed in this
// order, and the catalogue-like pair of a connection "kvitems" and a table "DBTable" on the
// table "items"; both belong to the owner.
struct TFakeTablesEngine {
    std::map<std::string, TFakeTable> tables;
    TFakeEngineState state;
    // Declared after the map and state its layer refers to, so it is built after them and
    // destroyed before them.
    TZDBEngine engine{std::make_unique<TFakeTablesLayer>(state, tables)};
    TTestFolder folder;
    // The file must exist for the connection's database file name.
    std::string file = folder.Touch("orlivo.zdb");
    // Owns the database and table made below; declared last, it is destroyed first, before the
    // engine.
    TComponent owner;
    TZDBDatabase* database = nullptr;
    TZDBTable* table = nullptr;

    // Both components name the connection "kvitems", which is how the table finds its database.
    TFakeTablesEngine() {
        database = new TZDBDatabase(&owner);
        database->SetName("Database");
        database->SetDatabaseName("kvitems");
        database->SetDatabaseFileName(file);
        table = new TZDBTable(&owner);
        table->SetName("DBTable");
        table->SetDatabaseName("kvitems");
        table->SetTableName("items");
    }
};
