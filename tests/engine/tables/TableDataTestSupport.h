/*
 * Supplies the session, database data and table data that the table tests run against.
 * TTestTableData keeps its records in TMemoryRecords, ordered by record id, while its indexes live
 * in pages of the given page manager. Every commit made outside a transaction takes a snapshot of
 * the records, the record count, the change counter and the autoincrement values. ReloadState
 * writes that snapshot back. TTestDatabaseData's Rollback cancels the session's page changes, then
 * calls RollbackSession on each table that registered itself in its constructor.
 */
#pragma once
// A table data kind for tests: records in memory (TMemoryRecords), indexes in a real database
// file, and a "stored state" taken at every commit that a rollback or a failed change restores,
// as a disk table's record pages and state file would be.
#include "RecordTestSupport.h"
#include "TablesTestSupport.h"
#include "engine/base/ZDBMemoryStream.h"
#include "engine/storage/DatabaseData.h"
#include "engine/tables/TableData.h"
#include "engine/tables/TableSession.h"

#include <map>

class TTestSession : public IZDBTableSession {
public:
    explicit TTestSession(int32_t id) : id_(id) {}
    int32_t SessionID() const override { return id_; }
    bool InTransaction() const override { return inTransaction; }
    bool MultiUser() const override { return multiUser; }
    // Values are kept per object id and the name is ignored, so a later value replaces an earlier
    // one.
    void SetSequenceValue(int32_t objectID, const std::string&, int64_t value) override {
        values[objectID] = value;
    }
    // Returns false when nothing was stored for the object, leaving value as it was.
    bool FindSequenceValue(int32_t objectID, int64_t& value) const override {
        auto found = values.find(objectID);
        if (found == values.end()) return false;
        value = found->second;
        return true;
    }

    bool inTransaction = false;
    bool multiUser = false;
    std::map<int32_t, int64_t> values;

private:
    int32_t id_;
};

// A database data whose commit and rollback are those of one disk page manager.
class TTestDatabaseData : public TZDBDatabaseData {
public:
    explicit TTestDatabaseData(TZDBPageManager& pages)
        : TZDBDatabaseData("test.zdb", nullptr), pages_(pages) {}
    // Object ids start at 1 and count up by one per request.
    int32_t NextObjectID() override { return ++objectCounter; }
    // Applies the session's page changes and counts the commit; the second argument is ignored.
    void Commit(int32_t session, bool) override {
        pages_.ApplyChanges(session);
        ++commits;
    }
    // The pages go back first, then every registered table rolls back its own state for the
    // session.
    void Rollback(int32_t session) override {
        pages_.CancelChanges(session);
        for (TZDBTableData* table : tables)
            table->RollbackSession(session);
    }

    int32_t objectCounter = 0;
    int commits = 0;
    std::vector<TZDBTableData*> tables;

private:
    TZDBPageManager& pages_;
};

class TTestTableData : public TZDBTableData {
public:
    TTestTableData(TTestDatabaseData& database, TZDBPageManager& pages,
                   TZDBPageManager* temporaryPages)
        : TZDBTableData(database, "kvitems", pages), temporaryPages_(temporaryPages) {
        // Registers the table, so that a rollback of the database reaches it.
        database.tables.push_back(this);
    }

    void CreateRecordManager() override {
        // The record size comes from the field definitions, so the fields must already be set;
        // CreateTable calls this after SetFieldDefs.
        SetRecordManager(
            std::make_unique<TMemoryRecords>(FieldManager().Fields().MemoryRecordSize()));
    }
    void CreateTable(TZDBTableCursor& cursor, const TZDBFieldDefs& fields,
                     const TZDBIndexDefs& indexes, const TZDBConstraintDefs& constraints) override {
        // The managers exist before they are configured. The record manager is made after
        // SetFieldDefs for its size, and index trees after the index definitions. The snapshot
        // comes before the commit, so a rollback returns to an empty table even when that commit
        // falls inside a transaction.
        CreateManagers();
        IndexManager().SetTemporaryPages(temporaryPages_);
        SetObjectID(NextObjectID());
        SetFieldDefs(fields);
        SetIndexDefs(indexes);
        SetConstraintDefs(constraints);
        CreateRecordManager();
        IndexManager().CreateMissingTrees(cursor.Session->SessionID());
        Snapshot();
        CommitSession(*cursor.Session);
    }
    void EmptyTable(TZDBTableCursor& cursor) override {
        // Resets autoincrement values, empties the indexes and records and zeroes the change
        // counter, then commits.
        FieldManager().ResetAutoincValues();
        IndexManager().EmptyIndexes(cursor.Session->SessionID());
        RecordManager().DeleteAll(cursor.Session->SessionID());
        RecordManager().ChangeCounter = 0;
        CommitSession(*cursor.Session);
    }
    // Positions are ranks in the id-ordered map, so they shift when records are added or removed,
    // unlike TScanTable's slots.
    int64_t HighestPosition(int32_t) override { return static_cast<int64_t>(Records().size()); }
    int64_t PositionOf(int32_t, const TZDBRecordID& id) override {
        // An id that is not in the map yields the map's size, one past the last position.
        return std::distance(Records().begin(), Records().find(id));
    }
    TZDBRecordID RecordIDAt(int32_t, int64_t position) override {
        // position must be below the number of records, since std::next is not bounds-checked
        // here.
        return std::next(Records().begin(), static_cast<std::ptrdiff_t>(position))->first;
    }
    void SetPhysicalRecNo(TZDBTableCursor& cursor, int64_t recNo) override {
        // recNo counts from 1, so recNo 1 is the map's first record, and it must lie between 1 and
        // the record count.
        auto at = std::next(Records().begin(), static_cast<std::ptrdiff_t>(recNo - 1));
        // Copies the stored bytes into the cursor's buffer and clears BeforeFirst and AfterLast,
        // so the cursor stands on that record.
        std::memcpy(cursor.Buffer, at->second.data(), at->second.size());
        cursor.RecordID = at->first;
        cursor.BeforeFirst = cursor.AfterLast = false;
    }
    int64_t GetPhysicalRecNo(TZDBTableCursor& cursor) override {
        // The rank plus one, matching the numbering of SetPhysicalRecNo.
        return PositionOf(0, cursor.RecordID) + 1;
    }
    // Counts through the record manager's RecordCount, not the size of the map.
    int64_t PhysicalRecordCount(int32_t) override { return RecordManager().RecordCount; }

    void CommitSession(IZDBTableSession& session) override {
        TZDBTableData::CommitSession(session);
        // Only a commit outside a transaction moves the point that a rollback or reload returns
        // to.
        if (!session.InTransaction()) Snapshot();
    }
    // The state a commit left: what a rollback returns to.
    void Snapshot() {
        stored_ = Memory().records;
        storedCount_ = RecordManager().RecordCount;
        storedCounter_ = RecordManager().ChangeCounter;
        storedAutoinc_ = FieldManager().LastValues();
    }

    TMemoryRecords& Memory() { return static_cast<TMemoryRecords&>(RecordManager()); }
    std::map<TZDBRecordID, std::vector<uint8_t>, TZDBRecordIDLess>& Records() {
        return Memory().records;
    }

    // When set, WriteState throws, so a test can make a change fail at the point where the state
    // is written.
    bool failWriteState = false;
    // Counts the ReloadState calls, so a test can tell whether a failure restored the snapshot.
    int reloads = 0;

protected:
    // Autoincrement values are restored through a stream: a 32-bit little-endian count, then one
    // 64-bit little-endian value per field. Two values make 4 + 16 = 20 bytes. The stream is
    // rewound before ReadAutoincValues.
    void ReloadState(int32_t) override {
        ++reloads;
        Memory().records = stored_;
        RecordManager().RecordCount = storedCount_;
        RecordManager().ChangeCounter = storedCounter_;
        TZDBMemoryStream stream;
        uint8_t bytes[8];
        zdb::StoreLE(bytes, static_cast<int32_t>(storedAutoinc_.size()));
        stream.Write(bytes, 4);
        for (int64_t v : storedAutoinc_) {
            zdb::StoreLE(bytes, v);
            stream.Write(bytes, 8);
        }
        stream.SetPosition(0);
        FieldManager().ReadAutoincValues(stream);
    }
    void WriteState(int32_t) override {
        if (failWriteState) throw EZDBException("Cannot write the state", 12345);
    }

private:
    TZDBPageManager* temporaryPages_;
    std::map<TZDBRecordID, std::vector<uint8_t>, TZDBRecordIDLess> stored_;
    int64_t storedCount_ = 0;
    int32_t storedCounter_ = 0;
    std::vector<int64_t> storedAutoinc_;
};
