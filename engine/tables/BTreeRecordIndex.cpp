/*
 * Keeps one table index as a B-tree whose entries pair a key built from a memory record with that
 * record's identifier. Open builds the key layout and the scratch buffers, and Tree then joins the
 * layout to the record manager for the session, so Open or Create must come before any tree
 * operation. Insert, Delete, Update and Fill keep entries in step with the table's records.
 * GetNextOrPrior, GetNearest and the range scans find entries and read the matching records back
 * through the record manager. GetNextOrPrior can reuse a cached path until the record manager's
 * change counter moves.
 */
#include "engine/tables/BTreeRecordIndex.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/BTreeChecker.h"
#include "engine/tables/BaseRecordManager.h"
#include "engine/tables/FieldDefs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Characters of a text value in a memory record (for prefix searches); -1 for other types.
int32_t ValueLength(const TZDBFieldDef& field, int32_t fieldNo, const uint8_t* record) {
    // Types other than text and bytes give -1, which SearchBound passes on as no prefix length.
    if (!IsBaseTextType(field.BaseFieldType) && field.BaseFieldType != bftBytes &&
        field.BaseFieldType != bftVarBytes)
        return -1;
    // A set bit for the field in the record's leading bitmap gives length 0.
    if ((record[fieldNo / 8] >> (fieldNo % 8)) & 1) return 0;
    const uint8_t* data = record + field.MemoryOffset;
    if (IsBaseWideTextType(field.BaseFieldType)) {
        // Wide text counts 2-byte units up to the first all-zero pair and never reads past
        // MemoryDataSize.
        int32_t units = 0;
        while (2 * units + 1 < field.MemoryDataSize &&
               (data[2 * units] != 0 || data[2 * units + 1] != 0))
            ++units;
        return units;
    }
    const void* end = std::memchr(data, 0, static_cast<size_t>(field.MemoryDataSize));
    // Example: with MemoryDataSize 10 and "abc" then a zero byte, the length is 3; with no zero
    // byte it is 10.
    return end ? static_cast<int32_t>(static_cast<const uint8_t*>(end) - data)
               : field.MemoryDataSize;
}

} // namespace

TZDBBTreeRecordIndex::TZDBBTreeRecordIndex(TZDBBaseIndexManager* indexManager,
                                           TZDBPageManager& pages, const TZDBFieldDefs& fields,
                                           TZDBBaseRecordManager* records)
    : TZDBIndex(indexManager), pages_(pages), fields_(fields), records_(records) {}

void TZDBBTreeRecordIndex::Open(const TZDBIndexDef& definition) {
    definition_.Assign(definition);
    keyRef_ = std::make_unique<TZDBRecordKeyRef>(definition_, fields_);
    // The scratch buffers are sized here once: key_ to the layout's key size and record_ to one
    // memory record.
    key_.assign(static_cast<size_t>(keyRef_->KeySize()), 0);
    record_.assign(static_cast<size_t>(fields_.MemoryRecordSize()), 0);
}

TZDBBTree TZDBBTreeRecordIndex::Tree(int32_t session) {
    if (!keyRef_) throw EZDBException("Pointer is nil", 20077);
    // Set on every call, so the ties that compare by record read through this session.
    keyRef_->SetRecordSource(records_, session);
    return TZDBBTree(pages_, session, *keyRef_, definition_.RootPageNo);
}

void TZDBBTreeRecordIndex::Create(int32_t session, TZDBIndexDef& definition, bool fill) {
    Open(definition);
    definition_.RootPageNo = TZDBBTree::CreateRoot(pages_, session, *keyRef_);
    // The caller's definition gets the new root too, so the table can store it.
    definition.RootPageNo = definition_.RootPageNo;
    if (fill) Fill(session);
}

void TZDBBTreeRecordIndex::Fill(int32_t session) {
    if (records_ == nullptr) return;
    // The records are read into a buffer of their own: inserting reuses record_ for ties.
    std::vector<uint8_t> record(static_cast<size_t>(fields_.MemoryRecordSize()), 0);
    TZDBGetRecordRequest request;
    request.Mode = grmNext;
    request.BeforeFirst = true;
    request.Buffer = record.data();
    for (;;) {
        records_->GetRecord(session, request);
        // The first result other than grrFound ends the fill, whether it is the end of the table
        // or a failure.
        if (request.Result != grrFound) return;
        Insert(session, record.data(), request.RecordID);
    }
}

void TZDBBTreeRecordIndex::Drop(int32_t session) {
    Tree(session).Free(false);
    definition_.RootPageNo = -1;
}

void TZDBBTreeRecordIndex::Empty(int32_t session) {
    Tree(session).Free(true);
}

void TZDBBTreeRecordIndex::Rebuild(int32_t session) {
    // The root survives Empty, so the root number in the definition stays valid for Fill.
    Empty(session);
    Fill(session);
}

bool TZDBBTreeRecordIndex::SearchBound(int32_t session, const TZDBRangeBound& bound, bool forward,
                                       TZDBKeyPath& path, TZDBRecordID* id) {
    TZDBBTree tree = Tree(session);
    keyRef_->BuildKey(bound.KeyRecord, key_.data());
    const int32_t all = static_cast<int32_t>(keyRef_->Columns().size());
    // Example: with 3 key columns, KeyFieldCount 2 searches on 2, 5 is cut to 3, and 0 uses all 3.
    const int32_t columns = bound.KeyFieldCount > 0 ? std::min(bound.KeyFieldCount, all) : all;
    int32_t partial = -1;
    if (bound.PartialKey && columns > 0) {
        const TZDBKeyColumn& last = keyRef_->Columns()[static_cast<size_t>(columns - 1)];
        // For a partial key the last column searched is compared only up to the length of the
        // bound's value, so "ab" matches "abc".
        partial = ValueLength(fields_.GetFieldDef(last.FieldNo), last.FieldNo, bound.KeyRecord);
    }
    // Declared before the search, so the search runs with the narrowed column count and prefix
    // length.
    TZDBRecordKeyRef::TSearchColumnsScope narrowed(*keyRef_, columns, partial);
    uint8_t reference[TZDBRecordID::Size];
    // A bound with no operator searches as greater-or-equal.
    const bool found = tree.Search(bound.Operator == soNone ? soGreaterOrEqual : bound.Operator,
                                   forward, key_.data(), path, nullptr, reference);
    if (found && id != nullptr) *id = TZDBRecordID::Load(reference);
    return found;
}

void TZDBBTreeRecordIndex::Fetch(int32_t session, const TZDBRecordID& id,
                                 TZDBGetRecordRequest& request) {
    // With no buffer only the position fields are set; when a buffer is given and the record
    // cannot be read, 20253 is raised.
    if (request.Buffer != nullptr &&
        (records_ == nullptr || !records_->ReadRecord(session, id, request.Buffer)))
        throw EZDBException("Cannot retreive record for index", 20253);
    request.RecordID = id;
    request.BeforeFirst = false;
    request.AfterLast = false;
    request.Result = grrFound;
}

void TZDBBTreeRecordIndex::GetNextOrPrior(int32_t session, TZDBGetRecordRequest& request,
                                          TZDBIndexPositionCache* cache) {
    if (request.Mode == grmCurrent)
        throw EZDBException("Invalid get record mode for index: grmCurrent", 20053);
    const bool forward = request.Mode == grmNext;
    const int32_t endResult = forward ? grrEOF : grrBOF;
    TZDBBTree tree = Tree(session);
    TZDBKeyPath path;
    uint8_t reference[TZDBRecordID::Size];
    if (request.BeforeFirst || request.AfterLast) {
        // Moving backward from before the first record gives grrBOF, and moving forward from after
        // the last gives grrEOF.
        if (request.BeforeFirst != forward) {
            request.Result = request.BeforeFirst ? grrBOF : grrEOF;
            return;
        }
        // With no key, the search lands on the first entry (forward) or the last (backward).
        if (!tree.Search(soNone, forward, nullptr, path, nullptr, reference)) {
            request.Result = endResult;
            return;
        }
    } else {
        const int32_t changeCounter = records_ ? records_->ChangeCounter : 0;
        // The cached path is reused only for the same index, record and session, and only while
        // the change counter is unchanged, since any table change may have shifted entries.
        if (cache != nullptr && cache->IndexID == definition_.ObjectID &&
            cache->RecordID == request.RecordID && cache->Session == session &&
            cache->ChangeCounter == changeCounter && !cache->Path.IsEmpty()) {
            path = cache->Path;
        } else {
            // The request's buffer receives the record found: it need not hold the current
            // one (a dataset passes a free buffer of its ring), so the current record is read
            // by its identifier.
            if (records_ == nullptr ||
                !records_->ReadRecord(session, request.RecordID, record_.data()) ||
                !FindRecord(session, record_.data(), request.RecordID, path)) {
                request.Result = grrNotFound;
                return;
            }
        }
        // The step goes from the current record's entry to its neighbour, and the neighbour's
        // identifier is read into reference.
        if (!(forward ? tree.Next(path, nullptr, reference)
                      : tree.Prior(path, nullptr, reference))) {
            request.Result = endResult;
            return;
        }
    }
    Fetch(session, TZDBRecordID::Load(reference), request);
    // The path of the record just returned is cached, so the next step from it skips the search.
    if (cache != nullptr) {
        cache->IndexID = definition_.ObjectID;
        cache->RecordID = request.RecordID;
        cache->Session = session;
        cache->ChangeCounter = records_ ? records_->ChangeCounter : 0;
        cache->Path = path;
    }
}

void TZDBBTreeRecordIndex::GetNearest(int32_t session, const TZDBRangeBound& key,
                                      TZDBGetRecordRequest& request) {
    TZDBKeyPath path;
    TZDBRecordID id;
    // A forward search always, so the result is the lowest entry satisfying the bound.
    if (!SearchBound(session, key, true, path, &id)) {
        request.Result = grrEOF;
        return;
    }
    Fetch(session, id, request);
}

bool TZDBBTreeRecordIndex::FindRecord(int32_t session, const uint8_t* record,
                                      const TZDBRecordID& id, TZDBKeyPath& path) {
    TZDBBTree tree = Tree(session);
    keyRef_->BuildKey(record, key_.data());
    uint8_t reference[TZDBRecordID::Size];
    id.Store(reference);
    // The record identifier is compared as well as the key, which picks the exact entry among
    // equal keys.
    return tree.Find(key_.data(), reference, path);
}

int TZDBBTreeRecordIndex::ComparePaths(const TZDBKeyPath& a, const TZDBKeyPath& b) const {
    return a.Compare(b);
}

int64_t TZDBBTreeRecordIndex::GetRecNo(int32_t session, const uint8_t* record,
                                       const TZDBRecordID& id) {
    TZDBKeyPath path;
    if (!FindRecord(session, record, id, path)) return -1;
    // Record numbers come from the tree's position count, starting at 1.
    return Tree(session).RecNo(path);
}

TZDBRecordID TZDBBTreeRecordIndex::RecordIDAtRecNo(int32_t session, int64_t recNo) {
    uint8_t reference[TZDBRecordID::Size];
    Tree(session).EntryAtRecNo(recNo, nullptr, reference);
    return TZDBRecordID::Load(reference);
}

bool TZDBBTreeRecordIndex::RangeFirst(int32_t session, TZDBRangeSearchState& state, bool forward,
                                      const TZDBRangeBound* start, const TZDBRangeBound* end,
                                      const uint8_t* currentRecord, const TZDBRecordID* current,
                                      TZDBRecordID& id) {
    if (state.Initialized) throw EZDBException("Index error: invalid params", 20078);
    state.Forward = forward;
    TZDBBTree tree = Tree(session);
    const bool started = start ? SearchBound(session, *start, forward, state.Current)
                               : (forward ? tree.First(state.Current) : tree.Last(state.Current));
    if (!started) return false;
    // The end is the last entry the end condition (else the start condition) lets through.
    const TZDBRangeBound* last = end ? end : start;
    // The end is found by searching its bound in the opposite direction; forward with only "= 10"
    // it is the last entry equal to 10.
    const bool ended = last ? SearchBound(session, *last, !forward, state.End)
                            : (forward ? tree.Last(state.End) : tree.First(state.End));
    if (!ended) return false;
    if (current != nullptr && currentRecord != nullptr) {
        TZDBKeyPath at;
        if (FindRecord(session, currentRecord, *current, at)) {
            const int order = at.Compare(state.Current);
            // The saved record continues the scan only when it lies at or beyond the start, and
            // the scan then begins one step past it.
            if (forward ? order >= 0 : order <= 0) {
                state.Current = at;
                if (!(forward ? tree.Next(state.Current) : tree.Prior(state.Current))) return false;
            }
        }
    }
    const int order = state.Current.Compare(state.End);
    // A start beyond the end means the range is empty; the state stays uninitialised, so
    // RangeFirst may be called again.
    if (forward ? order > 0 : order < 0) return false;
    state.Initialized = true;
    uint8_t reference[TZDBRecordID::Size];
    tree.ReadEntry(state.Current, nullptr, reference);
    id = TZDBRecordID::Load(reference);
    return true;
}

bool TZDBBTreeRecordIndex::RangeNext(int32_t session, TZDBRangeSearchState& state,
                                     TZDBRecordID& id) {
    if (!state.Initialized) throw EZDBException("Index error: invalid params", 20078);
    TZDBBTree tree = Tree(session);
    uint8_t reference[TZDBRecordID::Size];
    if (!(state.Forward ? tree.Next(state.Current, nullptr, reference)
                        : tree.Prior(state.Current, nullptr, reference)))
        return false;
    const int order = state.Current.Compare(state.End);
    // Passing the end entry ends the scan, which keeps the end entry itself inside the range.
    if (state.Forward ? order > 0 : order < 0) return false;
    id = TZDBRecordID::Load(reference);
    return true;
}

int TZDBBTreeRecordIndex::CompareRecordKeys(const uint8_t* a, const uint8_t* b) {
    if (!keyRef_) throw EZDBException("Pointer is nil", 20077);
    return keyRef_->CompareRecords(a, b);
}

int TZDBBTreeRecordIndex::ConditionOrder(TZDBSearchOperator op) {
    switch (op) {
    case soGreater:
    case soGreaterOrEqual:
        return -1;
    case soLess:
    case soLessOrEqual:
        return 1;
    default:
        return 0;
    }
}

int64_t TZDBBTreeRecordIndex::EstimateRange(int32_t session, const TZDBRangeBound* lower,
                                            const TZDBRangeBound* upper, int64_t recordCount) {
    double from = 0;
    double to = 1;
    TZDBKeyPath path;
    if (lower) {
        if (!SearchBound(session, *lower, true, path)) return 0;
        from = path.FractionalPosition();
    }
    if (upper) {
        if (!SearchBound(session, *upper, false, path)) return 0;
        to = path.FractionalPosition();
    }
    // Example: positions 0.25 and 0.75 with 1000 records give 500; reversed positions give a
    // negative value that the clamp raises to 0.
    const double estimate = std::round((to - from) * static_cast<double>(recordCount));
    return std::clamp<int64_t>(static_cast<int64_t>(estimate), 0,
                               std::max<int64_t>(0, recordCount));
}

bool TZDBBTreeRecordIndex::CanInsert(int32_t session, const uint8_t* record) {
    if (!definition_.Unique && !definition_.Primary) return true;
    TZDBBTree tree = Tree(session);
    keyRef_->BuildKey(record, key_.data());
    TZDBKeyPath path;
    // The key holds no record identifier, so any entry with the same key blocks the insert.
    return !tree.Search(soEqual, true, key_.data(), path);
}

bool TZDBBTreeRecordIndex::CanUpdate(int32_t session, const uint8_t* oldRecord,
                                     const uint8_t* newRecord) {
    if (!definition_.Unique && !definition_.Primary) return true;
    // An unchanged key keeps its own entry, and that entry must not count as a clash.
    if (CompareRecordKeys(oldRecord, newRecord) == 0) return true;
    return CanInsert(session, newRecord);
}

void TZDBBTreeRecordIndex::Insert(int32_t session, const uint8_t* record, const TZDBRecordID& id) {
    TZDBBTree tree = Tree(session);
    keyRef_->BuildKey(record, key_.data());
    uint8_t reference[TZDBRecordID::Size];
    id.Store(reference);
    tree.Insert(key_.data(), reference);
}

void TZDBBTreeRecordIndex::Delete(int32_t session, const uint8_t* record, const TZDBRecordID& id) {
    TZDBBTree tree = Tree(session);
    keyRef_->BuildKey(record, key_.data());
    uint8_t reference[TZDBRecordID::Size];
    id.Store(reference);
    if (!tree.Delete(key_.data(), reference))
        throw EZDBException("Index error: cannot delete entry. Entry not found", 20027);
}

void TZDBBTreeRecordIndex::Update(int32_t session, const uint8_t* oldRecord,
                                  const uint8_t* newRecord, const TZDBRecordID& id, int phase) {
    // Checked in both phases, so an unchanged key leaves the tree alone in both.
    if (CompareRecordKeys(oldRecord, newRecord) == 0) return;
    // Only phase 1 deletes; any other phase value inserts.
    if (phase == 1) {
        TZDBBTree tree = Tree(session);
        keyRef_->BuildKey(oldRecord, key_.data());
        uint8_t reference[TZDBRecordID::Size];
        id.Store(reference);
        if (!tree.Delete(key_.data(), reference))
            throw EZDBException("Index error: cannot delete entry. Entry not found", 20250);
    } else {
        Insert(session, newRecord, id);
    }
}

int32_t TZDBBTreeRecordIndex::EntriesPerPage() const {
    const int32_t keySize = keyRef_ ? keyRef_->KeySize() : 0;
    // Bytes per page after the header divided by the size of one entry; without keyRef_ the key
    // size counts as 0.
    return (pages_.PageSize() - pages_.HeaderSize()) / (keySize + TZDBBTreePage::NodeReferenceSize);
}

bool TZDBBTreeRecordIndex::RecordIDAtNumericPosition(int32_t session, int64_t position,
                                                     TZDBRecordID& id) {
    TZDBBTree tree = Tree(session);
    TZDBKeyPath path;
    // The path is built from the position using entries per page and the tree depth, then checked
    // against the tree's pages; either step failing gives false.
    if (!path.SetNumericPosition(position, EntriesPerPage(), tree.Depth()) ||
        !tree.ResolvePath(path))
        return false;
    uint8_t reference[TZDBRecordID::Size];
    tree.ReadEntry(path, nullptr, reference);
    id = TZDBRecordID::Load(reference);
    return true;
}

int64_t TZDBBTreeRecordIndex::NumericPositionOf(int32_t session, const uint8_t* record,
                                                const TZDBRecordID& id) {
    TZDBKeyPath path;
    if (!FindRecord(session, record, id, path)) return -1;
    return path.NumericPosition(EntriesPerPage());
}

int64_t TZDBBTreeRecordIndex::Count(int32_t session) {
    return Tree(session).Count();
}

void TZDBBTreeRecordIndex::Check(int32_t session) {
    Tree(session); // the root check and the record source
    // The checker gets the key layout whose record source Tree just set.
    TZDBBTreeChecker(pages_, session, *keyRef_, definition_.RootPageNo).Check();
}
