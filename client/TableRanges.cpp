// TZDBTable: key buffers, key searches, ranges and the master-detail link.
#include "client/ClientConsts.h"
#include "client/Database.h"
#include "client/Table.h"
#include "engine/base/Bytes.h"
#include "engine/cursor/Cursor.h"
#include "engine/storage/TableLockKind.h"
#include "platform/db/DBConsts.h"
#include "platform/db/Field.h"

#include <algorithm>
#include <cstring>

using namespace ZDBClientConsts;

// After a key buffer's field area: the modified byte, the exclusive byte and the key field count.
namespace {
// Layout of each key buffer: DataSize() bytes of field data, then a modified byte, an exclusive
// byte and a little-endian int32 field count at these offsets past it.
constexpr int32_t kModifiedOffset = 0;
constexpr int32_t kExclusiveOffset = 1;
constexpr int32_t kFieldCountOffset = 2;
} // namespace

// --- key buffers
// ----------------------------------------------------------------------------------

void TZDBTable::AfterCursorOpen() {
    const TZDBCursor& cursor = CheckCursor(ZDBNoCursorTable);
    // Each key is sized to the cursor's record buffer and cleared before any range is computed.
    for (auto& key : keys_)
        key.assign(static_cast<size_t>(cursor.BufferSize()), 0);
    for (int i = 0; i < kKeyCount; ++i)
        ClearKey(static_cast<TKeyIndex>(i));
    // A detail opens on its master's record.
    if (masterLink_.Active() && !masterLink_.Fields().empty()) {
        SetLinkRange();
        CopyKey(kiRangeStart, kiAppliedStart);
        CopyKey(kiRangeEnd, kiAppliedEnd);
    }
    SetCursorRange();
}

void TZDBTable::BeforeCursorClose() {
    for (auto& key : keys_)
        key.clear();
    // Key buffers are gone after close; clearing keyBuffer_ keeps field writes from reaching them.
    keyBuffer_ = nullptr;
}

void TZDBTable::ClearKey(TKeyIndex index) {
    std::vector<uint8_t>& key = keys_[index];
    // Before the cursor opens the buffer is empty and there is nothing to clear.
    if (key.empty()) return;
    std::fill(key.begin(), key.end(), uint8_t{0});
    CheckCursor(ZDBNoCursorTable).InitRecord(key.data(), false);
}

void TZDBTable::CopyKey(TKeyIndex from, TKeyIndex to) {
    // Copies the whole buffer, field data and trailing flags alike.
    keys_[to] = keys_[from];
}

bool TZDBTable::KeyModified(TKeyIndex index) const {
    // Empty buffers count as unmodified, so this is safe before the cursor opens.
    return !keys_[index].empty() &&
           keys_[index][static_cast<size_t>(Cursor()->DataSize() + kModifiedOffset)] != 0;
}

void TZDBTable::SetKeyModified(TKeyIndex index, bool modified) {
    keys_[index][static_cast<size_t>(Cursor()->DataSize() + kModifiedOffset)] = modified ? 1 : 0;
}

bool TZDBTable::KeyExclusiveOf(TKeyIndex index) const {
    return !keys_[index].empty() &&
           keys_[index][static_cast<size_t>(Cursor()->DataSize() + kExclusiveOffset)] != 0;
}

int32_t TZDBTable::KeyFieldCountOf(TKeyIndex index) const {
    if (keys_[index].empty()) return 0;
    return zdb::LoadLE<int32_t>(keys_[index].data() + Cursor()->DataSize() + kFieldCountOffset);
}

bool TZDBTable::SameKey(TKeyIndex a, TKeyIndex b) const {
    // Compares field data plus modified, exclusive and count bytes, e.g. DataSize 100 gives 106
    // bytes; a buffer shorter than that never matches.
    const size_t size = static_cast<size_t>(Cursor()->DataSize() + kFieldCountOffset + 4);
    return keys_[a].size() >= size && keys_[b].size() >= size &&
           std::memcmp(keys_[a].data(), keys_[b].data(), size) == 0;
}

bool TZDBTable::KeyExclusive() const {
    return Cursor() && KeyExclusiveOf(keyIndex_);
}

void TZDBTable::SetKeyExclusive(bool exclusive) {
    // Flags may be changed only while a key is being edited.
    if (State() != dsSetKey) DatabaseError(SNotEditing, this);
    keys_[keyIndex_][static_cast<size_t>(Cursor()->DataSize() + kExclusiveOffset)] =
        exclusive ? 1 : 0;
}

int32_t TZDBTable::KeyFieldCount() const {
    return Cursor() ? KeyFieldCountOf(keyIndex_) : 0;
}

void TZDBTable::SetKeyFieldCount(int32_t count) {
    if (State() != dsSetKey) DatabaseError(SNotEditing, this);
    zdb::StoreLE<int32_t>(keys_[keyIndex_].data() + Cursor()->DataSize() + kFieldCountOffset,
                          count);
}

void TZDBTable::BeginSetKey(TKeyIndex index, bool clear) {
    CheckBrowseMode();
    CheckCursor(ZDBNoCursorTable);
    // The key's current contents are saved so Cancel can restore them; keyBuffer_ points at the
    // key while in dsSetKey.
    CopyKey(index, kiSaved);
    if (clear) ClearKey(index);
    keyIndex_ = index;
    keyBuffer_ = keys_[index].data();
    SetState(dsSetKey);
    DataEvent(deDataSetChange);
}

void TZDBTable::SetKey() {
    BeginSetKey(kiSearch, true);
}
void TZDBTable::EditKey() {
    BeginSetKey(kiSearch, false);
}
void TZDBTable::SetRangeStart() {
    BeginSetKey(kiRangeStart, true);
}
void TZDBTable::SetRangeEnd() {
    BeginSetKey(kiRangeEnd, true);
}
void TZDBTable::EditRangeStart() {
    BeginSetKey(kiRangeStart, false);
}
void TZDBTable::EditRangeEnd() {
    BeginSetKey(kiRangeEnd, false);
}

void TZDBTable::Post() {
    if (State() != dsSetKey) {
        TZDBDataSet::Post();
        return;
    }
    UpdateRecord();
    // Marking the key modified is what makes SetCursorRange treat this bound as set.
    SetKeyModified(keyIndex_, true);
    keyBuffer_ = nullptr;
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
}

void TZDBTable::Cancel() {
    if (State() != dsSetKey) {
        TZDBDataSet::Cancel();
        return;
    }
    // Restores the copy taken in BeginSetKey, undoing every field set since.
    CopyKey(kiSaved, keyIndex_);
    keyBuffer_ = nullptr;
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
}

// --- searches and ranges
// --------------------------------------------------------------------------

template <typename F> void TZDBTable::UnderReadLock(F f) {
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorTable);
    // The read lock is taken only for a multi-user database and only if LockTable succeeds; it is
    // released on both paths.
    const bool locked =
        Database() && Database()->MultiUser() && cursor.LockTable(tlkReadLock, 900, 100, false);
    try {
        f();
    } catch (...) {
        if (locked) cursor.UnlockTable(tlkReadLock, false);
        throw;
    }
    if (locked) cursor.UnlockTable(tlkReadLock, false);
}

bool TZDBTable::GotoKey() {
    CheckBrowseMode();
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorTable);
    cursor.ClearTextTails(Key(kiSearch));
    cursor.SetSearchKey(Key(kiSearch), KeyFieldCountOf(kiSearch), false);
    DoBeforeScroll();
    CursorPosChanged();
    // When no record matches, false is returned without Resync or DoAfterScroll.
    if (!cursor.GotoKey(false)) return false;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

void TZDBTable::SetCursorRange() {
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorTable);
    const bool start = KeyModified(kiAppliedStart);
    const bool end = KeyModified(kiAppliedEnd);
    if (!start && !end) {
        cursor.ClearRange();
        return;
    }
    // An unmodified bound is passed as null, leaving that side open: only a start key gives a
    // range from it to the end of the index.
    cursor.SetRange(start ? Key(kiAppliedStart) : nullptr, KeyExclusiveOf(kiAppliedStart),
                    KeyFieldCountOf(kiAppliedStart), end ? Key(kiAppliedEnd) : nullptr,
                    KeyExclusiveOf(kiAppliedEnd), KeyFieldCountOf(kiAppliedEnd));
}

void TZDBTable::ApplyRange() {
    CheckBrowseMode();
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorTable);
    for (TKeyIndex index : {kiRangeStart, kiRangeEnd, kiAppliedStart, kiAppliedEnd})
        cursor.ClearTextTails(Key(index));
    // An unchanged range is not reapplied, so the cursor does not jump back to First.
    if (SameKey(kiRangeStart, kiAppliedStart) && SameKey(kiRangeEnd, kiAppliedEnd)) return;
    CopyKey(kiRangeStart, kiAppliedStart);
    CopyKey(kiRangeEnd, kiAppliedEnd);
    UnderReadLock([this] {
        SetCursorRange();
        First();
    });
}

void TZDBTable::CancelRange() {
    CheckBrowseMode();
    // With no applied range there is nothing to cancel.
    if (!KeyModified(kiAppliedStart) && !KeyModified(kiAppliedEnd)) return;
    for (TKeyIndex index : {kiRangeStart, kiRangeEnd, kiAppliedStart, kiAppliedEnd})
        ClearKey(index);
    UnderReadLock([this] {
        // Unlike ApplyRange, the cursor keeps its position instead of going to First.
        SetCursorRange();
        CursorPosChanged();
        UpdateCursorPos();
        Resync(0);
    });
}

// --- master-detail
// --------------------------------------------------------------------------------

void TZDBTable::SetLinkRange() {
    const std::vector<TField*>& masterFields = masterLink_.Fields();
    // Only as many fields as both lists have are linked, e.g. three master fields against a
    // two-field index gives two.
    const size_t count = std::min(masterFields.size(), IndexFieldList().size());
    ClearKey(kiRangeStart);
    keyBuffer_ = Key(kiRangeStart);
    const TDataSetState saved = SetTempState(dsSetKey);
    try {
        for (size_t i = 0; i < count; ++i)
            if (TField* field = FieldByNumber(IndexFieldList()[i] + 1))
                field->SetAsVariant(masterFields[i]->AsVariant());
    } catch (...) {
        // State and keyBuffer_ are restored before rethrowing.
        RestoreState(saved);
        keyBuffer_ = nullptr;
        throw;
    }
    RestoreState(saved);
    keyBuffer_ = nullptr;
    // Without an index there is no range to restrict by.
    SetKeyModified(kiRangeStart, count > 0);
    zdb::StoreLE<int32_t>(Key(kiRangeStart) + Cursor()->DataSize() + kFieldCountOffset,
                          static_cast<int32_t>(count));
    // Start and end are equal, so the range matches exactly the master's key prefix.
    CopyKey(kiRangeStart, kiRangeEnd);
}

void TZDBTable::MasterChanged() {
    CheckBrowseMode();
    SetLinkRange();
    // ApplyRange returns early when the master's key is unchanged.
    ApplyRange();
}

void TZDBTable::MasterDisabled() {
    CancelRange();
}

void TZDBTable::DoOnNewRecord() {
    // A new detail record takes the master's linking values before the base handler runs.
    if (masterLink_.Active()) {
        const std::vector<TField*>& masterFields = masterLink_.Fields();
        const size_t count = std::min(masterFields.size(), IndexFieldList().size());
        for (size_t i = 0; i < count; ++i)
            if (TField* field = FieldByNumber(IndexFieldList()[i] + 1))
                field->SetAsVariant(masterFields[i]->AsVariant());
    }
    TZDBDataSet::DoOnNewRecord();
}
