#pragma once
// TZDBBTreeRecordIndex: one index of a table as a B-tree of (key, record identifier) entries.
// Keys are built from the table's memory records (TZDBRecordKeyRef); equal keys are ordered by
// record identifier, so each record has exactly one entry.
//
// Contract:
// - The object holds no page between operations; each operation names the session whose view
//   of the pages it works in.
// - The root page number lives in the definition (RootPageNo); an index whose root is -1
//   raises "Invalid page number" on every tree operation.
// - Records are read through the table's record manager: to fill the index, to return the
//   record at a position, and to order cut keys that tie.
#include "engine/tables/BTree.h"
#include "engine/tables/GetRecordRequest.h"
#include "engine/tables/Index.h"
#include "engine/tables/IndexPositionCache.h"
#include "engine/tables/RangeSearch.h"
#include "engine/tables/RecordKeyRef.h"

#include <memory>
#include <vector>

class TZDBBaseRecordManager;
class TZDBFieldDefs;
class TZDBPageManager;

class TZDBBTreeRecordIndex : public TZDBIndex {
public:
    TZDBBTreeRecordIndex(TZDBBaseIndexManager* indexManager, TZDBPageManager& pages,
                         const TZDBFieldDefs& fields, TZDBBaseRecordManager* records);

    // Slots, in this order.
    // A new empty tree for the definition (whose RootPageNo it sets), filled from the table's
    // records when asked.
    virtual void Create(int32_t session, TZDBIndexDef& definition, bool fill);
    virtual void Drop(int32_t session);
    // Frees every page but the root, which becomes the empty root leaf.
    virtual void Empty(int32_t session);
    virtual void Open(const TZDBIndexDef& definition);
    virtual void Rebuild(int32_t session);
    // The next or prior record in index order (grmCurrent is refused with "Invalid get record
    // mode for index: grmCurrent", 20053). Results as TZDBGetRecordResult.
    virtual void GetNextOrPrior(int32_t session, TZDBGetRecordRequest& request,
                                TZDBIndexPositionCache* cache);
    // The first record whose key is not below the key of `keyRecord` (a key search).
    virtual void GetNearest(int32_t session, const TZDBRangeBound& key,
                            TZDBGetRecordRequest& request);
    virtual bool FindRecord(int32_t session, const uint8_t* record, const TZDBRecordID& id,
                            TZDBKeyPath& path);
    virtual int ComparePaths(const TZDBKeyPath& a, const TZDBKeyPath& b) const;
    // 1-based; -1 when the record has no entry.
    virtual int64_t GetRecNo(int32_t session, const uint8_t* record, const TZDBRecordID& id);
    virtual TZDBRecordID RecordIDAtRecNo(int32_t session, int64_t recNo);
    // The first entry of a range scan: "Index error: invalid params" (20078) when the state is
    // already initialised. A scan that continues from `current` resumes after that record when
    // it lies past the start. False when the range is empty.
    virtual bool RangeFirst(int32_t session, TZDBRangeSearchState& state, bool forward,
                            const TZDBRangeBound* start, const TZDBRangeBound* end,
                            const uint8_t* currentRecord, const TZDBRecordID* current,
                            TZDBRecordID& id);
    // The next entry of the scan; false once it passes the end.
    virtual bool RangeNext(int32_t session, TZDBRangeSearchState& state, TZDBRecordID& id);
    virtual int CompareRecordKeys(const uint8_t* a, const uint8_t* b);
    // Scans start at lower bounds: greater and greater-or-equal -1, less and less-or-equal 1.
    static int ConditionOrder(TZDBSearchOperator op);
    // Records between the bounds: the difference of their fractional positions times the
    // record count, rounded and clamped to 0..recordCount; 0 when a bound finds nothing.
    virtual int64_t EstimateRange(int32_t session, const TZDBRangeBound* lower,
                                  const TZDBRangeBound* upper, int64_t recordCount);
    // Whether a unique or primary index can take the record's key.
    virtual bool CanInsert(int32_t session, const uint8_t* record);
    virtual bool CanUpdate(int32_t session, const uint8_t* oldRecord, const uint8_t* newRecord);
    virtual void Insert(int32_t session, const uint8_t* record, const TZDBRecordID& id);
    // "Index error: cannot delete entry. Entry not found" (20027) when the entry is missing.
    virtual void Delete(int32_t session, const uint8_t* record, const TZDBRecordID& id);
    // Phase 1 removes the old entry (20250 when missing), phase 2 inserts the new one; a record
    // whose key did not change is left alone.
    virtual void Update(int32_t session, const uint8_t* oldRecord, const uint8_t* newRecord,
                        const TZDBRecordID& id, int phase);
    virtual int32_t EntriesPerPage() const;
    virtual bool RecordIDAtNumericPosition(int32_t session, int64_t position, TZDBRecordID& id);

    // The numeric position of a record's entry (record bitmaps in index order); -1 when the
    // record has no entry.
    int64_t NumericPositionOf(int32_t session, const uint8_t* record, const TZDBRecordID& id);
    int64_t Count(int32_t session);
    // The structural check of the tree; raises at the first violation.
    void Check(int32_t session);

    TZDBRecordKeyRef& KeyRef() { return *keyRef_; }
    int32_t RootPageNo() const { return definition_.RootPageNo; }

private:
    TZDBBTree Tree(int32_t session);
    void Fill(int32_t session);
    // Positions on the first (forward) or last entry satisfying a bound.
    // The entry's record identifier is copied where given.
    bool SearchBound(int32_t session, const TZDBRangeBound& bound, bool forward, TZDBKeyPath& path,
                     TZDBRecordID* id = nullptr);
    // Reads a record into the request.
    void Fetch(int32_t session, const TZDBRecordID& id, TZDBGetRecordRequest& request);

    TZDBPageManager& pages_;
    const TZDBFieldDefs& fields_;
    TZDBBaseRecordManager* records_;
    std::unique_ptr<TZDBRecordKeyRef> keyRef_;
    std::vector<uint8_t> key_;
    std::vector<uint8_t> record_;
};
