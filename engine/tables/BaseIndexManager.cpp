/*
 * Owns a table's index definitions and a cache of opened B-tree indexes keyed by object id.
 * GetIndex opens a tree on first use and keeps it until LoadFromStream, AssignIndexDefs,
 * RenameField or CloseIndex drops it. Record inserts, updates and deletes go to every index in
 * list order, after which each definition's IndexVersion is bumped. Temporary indexes use their
 * own page manager, and their IndexVersion is compared with the record manager's ChangeCounter to
 * decide when to rebuild them.
 */
#include "engine/tables/BaseIndexManager.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/BitsArray.h"
#include "engine/tables/BaseRecordManager.h"
#include "engine/tables/ScanKeyCompare.h"
#include "platform/os/OSRandom.h"
#include "platform/text/CaseMap.h"

#include <string>

// Keeps references to the field list and the page manager, so both must outlive this object;
// records_ and temporaryPages_ may be null, and the methods that use them check.
TZDBBaseIndexManager::TZDBBaseIndexManager(const TZDBFieldDefs& fields, TZDBPageManager& pages)
    : fields_(fields), pages_(pages) {}

void TZDBBaseIndexManager::LoadFromStream(TStream& stream) {
    // Cached trees were opened from the old definitions, so they are dropped before new ones load.
    opened_.clear();
    indexes_.LoadFromStream(stream);
}

void TZDBBaseIndexManager::SaveToStream(TStream& stream) const {
    indexes_.SaveToStream(stream);
}

void TZDBBaseIndexManager::AssignIndexDefs(const TZDBIndexDefs& indexes) {
    opened_.clear();
    indexes_.Assign(indexes);
}

TZDBPageManager& TZDBBaseIndexManager::PagesFor(const TZDBIndexDef& definition) {
    // Temporary indexes need the separate page manager; without one they fail with 20161.
    if (!definition.Temporary) return pages_;
    if (temporaryPages_ == nullptr) throw EZDBException("Pointer is nil", 20161);
    return *temporaryPages_;
}

TZDBIndexDef& TZDBBaseIndexManager::GetIndexDef(int32_t objectID) {
    auto* definition = static_cast<TZDBIndexDef*>(indexes_.FindByObjectID(objectID));
    if (definition == nullptr) throw EZDBException("Index not found", 20018);
    return *definition;
}

TZDBBTreeRecordIndex& TZDBBaseIndexManager::GetIndex(int32_t objectID) {
    TZDBIndexDef& definition = GetIndexDef(objectID);
    auto found = opened_.find(objectID);
    // Opened on the first request for an id, then reused for later calls with the same id.
    if (found == opened_.end()) {
        auto index =
            std::make_unique<TZDBBTreeRecordIndex>(this, PagesFor(definition), fields_, records_);
        index->Open(definition);
        found = opened_.emplace(objectID, std::move(index)).first;
    }
    // The definition may have moved on (versions, renamed columns keep their key layout).
    found->second->Definition().IndexVersion = definition.IndexVersion;
    return *found->second;
}

int32_t TZDBBaseIndexManager::FindIndexForFields(const std::vector<std::string>& fieldNames,
                                                 const std::vector<std::string>& directions,
                                                 const std::vector<std::string>& cases,
                                                 int32_t session) const {
    return indexes_.FindIndexForFields(&fieldNames, &directions, &cases, fields_, session);
}

int32_t TZDBBaseIndexManager::FindOrCreateTemporaryIndex(
    int32_t session, const std::vector<std::string>& fieldNames,
    const std::vector<std::string>& directions, const std::vector<std::string>& cases,
    const std::function<int32_t()>& nextObjectID) {
    // An existing index that matches the fields, directions and cases is reused; only when none
    // matches is a temporary one made.
    const int32_t found = FindIndexForFields(fieldNames, directions, cases, session);
    if (found != -1) return found;
    TZDBIndexDef definition;
    // Random suffixes are retried until the name is not in use.
    do {
        definition.Name = "TEMPORARY_INDEX_" + std::to_string(OSRandom(1000000));
    } while (indexes_.IndexExists(definition.Name));
    definition.Temporary = true;
    definition.SessionID = session;
    definition.SetColumns(fieldNames, directions, cases);
    // Stamped with the current change counter, so RebuildStaleTemporaryIndexes treats it as up to
    // date.
    definition.IndexVersion = records_ ? records_->ChangeCounter : 0;
    definition.ObjectID = nextObjectID();
    AddIndex(session, definition);
    return definition.ObjectID;
}

void TZDBBaseIndexManager::AddIndex(int32_t session, const TZDBIndexDef& definition) {
    auto added = std::make_unique<TZDBIndexDef>();
    added->Assign(definition);
    // RootPageNo -1 is what CreateMissingTrees reads as having no tree yet.
    added->RootPageNo = -1;
    // The reference stays valid after the move because the list takes over the same object from
    // the unique_ptr.
    TZDBIndexDef& stored = *added;
    indexes_.Add(std::move(added));
    try {
        TZDBBTreeRecordIndex& index = GetIndex(stored.ObjectID);
        index.Create(SessionFor(stored, session), stored, true);
    } catch (...) {
        CloseIndex(stored.ObjectID);
        indexes_.Delete(indexes_.IndexOfObjectID(stored.ObjectID));
        throw;
    }
}

void TZDBBaseIndexManager::CreateMissingTrees(int32_t session) {
    for (int32_t i = 0; i < indexes_.Count(); ++i) {
        TZDBIndexDef& definition = indexes_.GetIndexDef(i);
        // Only definitions still at -1 get a tree.
        if (definition.RootPageNo != -1) continue;
        GetIndex(definition.ObjectID).Create(SessionFor(definition, session), definition, false);
    }
}

void TZDBBaseIndexManager::DropIndex(int32_t session, int32_t objectID) {
    TZDBIndexDef& definition = GetIndexDef(objectID);
    // Drop and CloseIndex run while the definition is still listed; it is deleted last.
    GetIndex(objectID).Drop(SessionFor(definition, session));
    CloseIndex(objectID);
    indexes_.Delete(indexes_.IndexOfObjectID(objectID));
}

void TZDBBaseIndexManager::EmptyIndexes(int32_t session) {
    for (int32_t i = 0; i < indexes_.Count(); ++i) {
        const TZDBIndexDef& definition = indexes_.GetIndexDef(i);
        GetIndex(definition.ObjectID).Empty(SessionFor(definition, session));
    }
}

void TZDBBaseIndexManager::CountChange() {
    for (int32_t i = 0; i < indexes_.Count(); ++i) {
        TZDBIndexDef& definition = indexes_.GetIndexDef(i);
        // Every index's version moves on by one per change; an overflow throws 30449 rather than
        // wrapping.
        if (__builtin_add_overflow(definition.IndexVersion, 1, &definition.IndexVersion))
            throw EZDBException("Integer overflow", 30449);
    }
}

void TZDBBaseIndexManager::InsertRecord(int32_t session, const uint8_t* record,
                                        const TZDBRecordID& id) {
    for (int32_t i = 0; i < indexes_.Count(); ++i) {
        TZDBIndexDef& definition = indexes_.GetIndexDef(i);
        TZDBBTreeRecordIndex& index = GetIndex(definition.ObjectID);
        index.Insert(SessionFor(definition, session), record, id);
        // The tree's root page is copied back after each insert so the stored definition follows
        // the tree.
        definition.RootPageNo = index.RootPageNo();
    }
    CountChange();
}

void TZDBBaseIndexManager::UpdateRecord(int32_t session, const uint8_t* oldRecord,
                                        const uint8_t* newRecord, const TZDBRecordID& id,
                                        int phase) {
    for (int32_t i = 0; i < indexes_.Count(); ++i) {
        TZDBIndexDef& definition = indexes_.GetIndexDef(i);
        GetIndex(definition.ObjectID)
            .Update(SessionFor(definition, session), oldRecord, newRecord, id, phase);
    }
    // Update runs in phases, and the versions are bumped only once, in phase 2.
    if (phase == 2) CountChange();
}

void TZDBBaseIndexManager::DeleteRecord(int32_t session, const uint8_t* record,
                                        const TZDBRecordID& id) {
    for (int32_t i = 0; i < indexes_.Count(); ++i) {
        TZDBIndexDef& definition = indexes_.GetIndexDef(i);
        GetIndex(definition.ObjectID).Delete(SessionFor(definition, session), record, id);
    }
    CountChange();
}

void TZDBBaseIndexManager::RenameField(const std::string& oldName, const std::string& newName) {
    // Field names match regardless of case, so renaming "qty" also renames a column stored as
    // "QTY".
    const std::string lowerOld = AnsiLowerCase(oldName);
    for (int32_t i = 0; i < indexes_.Count(); ++i) {
        TZDBIndexDef& definition = indexes_.GetIndexDef(i);
        for (int32_t c = 0; c < definition.ColumnCount(); ++c) {
            TZDBIndexColumn& column = definition.GetColumn(c);
            if (AnsiLowerCase(column.FieldName) == lowerOld) column.FieldName = newName;
        }
    }
    // The opened indexes found their fields by the old names.
    opened_.clear();
}

void TZDBBaseIndexManager::GetRecord(int32_t session, TZDBGetRecordRequest& request,
                                     TZDBIndexPositionCache* cache) {
    const TZDBIndexDef& definition = GetIndexDef(request.IndexID);
    GetIndex(request.IndexID).GetNextOrPrior(SessionFor(definition, session), request, cache);
}

void TZDBBaseIndexManager::MarkDuplicates(int32_t session, int32_t indexID, int32_t keyFieldCount,
                                          TZDBBitsArray& bits) {
    // Without a record manager no records can be read, so the bits stay as they are.
    if (records_ == nullptr) return;
    const int32_t indexSession = SessionFor(GetIndexDef(indexID), session);
    TZDBBTreeRecordIndex& index = GetIndex(indexID);
    TZDBScanKeyCompare keys(*this);
    std::vector<uint8_t> kept(static_cast<size_t>(records_->MemoryRecordSize));
    std::vector<uint8_t> record(kept.size());
    bool haveKept = false;
    TZDBRangeSearchState state;
    TZDBRecordID id;
    int32_t position = 0;
    // Walks the whole index in key order while position counts entries. Of each run of set bits
    // whose first keyFieldCount key fields are equal, only the first stays set, and unset entries
    // do not break a run. Example: bits 1,0,1,1 over keys A,A,A,B become 1,0,0,1.
    for (bool more =
             index.RangeFirst(indexSession, state, true, nullptr, nullptr, nullptr, nullptr, id);
         more && position < bits.Count();
         more = index.RangeNext(indexSession, state, id), ++position) {
        if (!bits.GetBit(position)) continue;
        if (!records_->ReadRecord(session, id, record.data()))
            throw EZDBException("Cannot retreive record for index", 20253);
        if (haveKept &&
            keys.CompareRecords(indexID, kept.data(), record.data(), keyFieldCount) == 0) {
            bits.SetBit(position, false);
            continue;
        }
        // Swapping makes the current record the one later entries are compared with, without a
        // copy.
        kept.swap(record);
        haveKept = true;
    }
}

void TZDBBaseIndexManager::MarkTemporaryIndexesStale() {
    const int32_t counter = records_ ? records_->ChangeCounter : 0;
    for (int32_t i = 0; i < indexes_.Count(); ++i) {
        TZDBIndexDef& definition = indexes_.GetIndexDef(i);
        // Counter minus one differs from the current counter, so the next
        // RebuildStaleTemporaryIndexes rebuilds these indexes.
        if (definition.Temporary) definition.IndexVersion = counter - 1;
    }
}

void TZDBBaseIndexManager::RebuildStaleTemporaryIndexes(int32_t session) {
    // rebuilding_ stops a nested call from starting another pass while a rebuild is running.
    if (rebuilding_ || records_ == nullptr) return;
    rebuilding_ = true;
    try {
        for (int32_t i = 0; i < indexes_.Count(); ++i) {
            TZDBIndexDef& definition = indexes_.GetIndexDef(i);
            // Only the calling session's temporary indexes whose version differs from the change
            // counter are rebuilt.
            if (!definition.Temporary || definition.SessionID != session ||
                definition.IndexVersion == records_->ChangeCounter)
                continue;
            GetIndex(definition.ObjectID).Rebuild(definition.SessionID);
            definition.IndexVersion = records_->ChangeCounter;
        }
    } catch (...) {
        // The flag is cleared on failure too; otherwise every later call would return at once.
        rebuilding_ = false;
        throw;
    }
    rebuilding_ = false;
}
