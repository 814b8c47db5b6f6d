#pragma once
// TZDBBaseIndexManager: the indexes of one table: their definitions, the B-tree objects opened
// for them, and the upkeep of every index when a record is inserted, updated or deleted.
// Ordinary indexes live in the table's page manager; temporary indexes (made for one session
// when it needs an order no index gives) live in a temporary page manager, are never stored
// with the table and are rebuilt whenever they fall behind the table's changes.
//
// Contract:
// - Index pages are read and changed in the page manager view of the session named by each
//   call; a temporary index is always worked on in its own session's view.
// - IndexVersion of every index counts the changes made through the table; a temporary index
//   whose version differs from the record manager's change counter is stale.
// - The manager takes no lock: the table data's callers hold the database data's lock.
#include "engine/storage/PageManager.h"
#include "engine/tables/BTreeRecordIndex.h"
#include "engine/tables/IndexDefs.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TStream;
class TZDBBitsArray;

class TZDBBaseIndexManager {
public:
    TZDBBaseIndexManager(const TZDBFieldDefs& fields, TZDBPageManager& pages);
    TZDBBaseIndexManager(const TZDBBaseIndexManager&) = delete;
    TZDBBaseIndexManager& operator=(const TZDBBaseIndexManager&) = delete;
    virtual ~TZDBBaseIndexManager() = default;

    // Slots, in this order.
    virtual void LoadFromStream(TStream& stream);
    // Temporary indexes are not written.
    virtual void SaveToStream(TStream& stream) const;
    virtual void AssignIndexDefs(const TZDBIndexDefs& indexes);

    const TZDBIndexDefs& Indexes() const { return indexes_; }
    void SetRecordManager(TZDBBaseRecordManager* records) { records_ = records; }
    // The temporary page manager, kept by someone else or (second form) owned and freed with
    // the manager.
    void SetTemporaryPages(TZDBPageManager* pages) { temporaryPages_ = pages; }
    void SetTemporaryPages(std::unique_ptr<TZDBPageManager> pages) {
        ownedTemporaryPages_ = std::move(pages);
        temporaryPages_ = ownedTemporaryPages_.get();
    }
    TZDBPageManager* TemporaryPages() const { return temporaryPages_; }

    // The first index whose leading columns fit (TZDBIndexDefs::FindIndexForFields); -1.
    int32_t FindIndexForFields(const std::vector<std::string>& fieldNames,
                               const std::vector<std::string>& directions,
                               const std::vector<std::string>& cases, int32_t session) const;
    // An index for the order, made as a temporary index of the session when none fits (its
    // object id from nextObjectID).
    int32_t FindOrCreateTemporaryIndex(int32_t session, const std::vector<std::string>& fieldNames,
                                       const std::vector<std::string>& directions,
                                       const std::vector<std::string>& cases,
                                       const std::function<int32_t()>& nextObjectID);
    // Appends the definition (with its new object id), makes its B-tree and fills it from the
    // table; when that fails the definition is removed again and the error passes on.
    void AddIndex(int32_t session, const TZDBIndexDef& definition);
    // Frees the B-tree and removes the definition.
    void DropIndex(int32_t session, int32_t objectID);
    // Makes every index's B-tree empty (its root kept).
    void EmptyIndexes(int32_t session);
    // Makes the B-trees of definitions that have none yet (a table being created).
    void CreateMissingTrees(int32_t session);
    // "Index not found" (20018).
    TZDBBTreeRecordIndex& GetIndex(int32_t objectID);
    TZDBIndexDef& GetIndexDef(int32_t objectID);

    void InsertRecord(int32_t session, const uint8_t* record, const TZDBRecordID& id);
    // Phase 1 removes the old entries, phase 2 inserts the new ones.
    void UpdateRecord(int32_t session, const uint8_t* oldRecord, const uint8_t* newRecord,
                      const TZDBRecordID& id, int phase);
    void DeleteRecord(int32_t session, const uint8_t* record, const TZDBRecordID& id);
    // Every index column on the field (names compared ignoring case) takes the new name.
    void RenameField(const std::string& oldName, const std::string& newName);
    // A next or prior record in the order of the request's index.
    void GetRecord(int32_t session, TZDBGetRecordRequest& request, TZDBIndexPositionCache* cache);

    // In a record bitmap in the index's order (bit n: the n-th entry), keeps of each run of set
    // bits whose records agree on the first keyFieldCount columns only the first (a distinct
    // read of those columns).
    void MarkDuplicates(int32_t session, int32_t indexID, int32_t keyFieldCount,
                        TZDBBitsArray& bits);

    // The session's temporary indexes that fell behind the table are emptied, filled again
    // and brought to the change counter. Nested calls do nothing.
    void RebuildStaleTemporaryIndexes(int32_t session);
    // Every temporary index counts as stale (after a rollback).
    void MarkTemporaryIndexesStale();

private:
    TZDBPageManager& PagesFor(const TZDBIndexDef& definition);
    // The session whose view an index's pages are worked on in.
    static int32_t SessionFor(const TZDBIndexDef& definition, int32_t session) {
        return definition.Temporary ? definition.SessionID : session;
    }
    // One more change made through the table: every index's version counts it.
    void CountChange();
    void CloseIndex(int32_t objectID) { opened_.erase(objectID); }

    const TZDBFieldDefs& fields_;
    TZDBPageManager& pages_;
    std::unique_ptr<TZDBPageManager> ownedTemporaryPages_;
    TZDBPageManager* temporaryPages_ = nullptr;
    TZDBBaseRecordManager* records_ = nullptr;
    TZDBIndexDefs indexes_;
    std::map<int32_t, std::unique_ptr<TZDBBTreeRecordIndex>> opened_;
    bool rebuilding_ = false;
};
