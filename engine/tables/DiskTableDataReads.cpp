// The disk table data: reads under the read lock of a shared database, physical RecNo and
// positions, and the cursor's lock requests.
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBQuietly.h"
#include "engine/storage/DatabaseTableLockManager.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/DiskRecordManager.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/TableSession.h"

#include <mutex>

namespace {

// The native codes of "Table is locked" by the read that could not get its lock.
constexpr int32_t ReadLockedGetRecord = 20214;
constexpr int32_t ReadLockedFindKey = 20216;
constexpr int32_t ReadLockedSetRecNo = 20217;
constexpr int32_t ReadLockedGetRecNo = 20218;
constexpr int32_t ReadLockedRecordCount = 20219;
constexpr int32_t ReadLockedPositions = 20220;

} // namespace

// One read operation of a shared database: a read lock on the table for the session, the
// pages cache told which table the session works in, the stored state reloaded and stale
// temporary indexes rebuilt; all undone when the scope ends. Single-user: nothing.
// Each step is marked done as soon as it is, and undone on its own, so that a step that fails
// (an allocation in AddReadLock or PushTable, an I/O error) or an undo that fails leaves no
// other step's lock behind.
class TZDBDiskTableData::TReadScope {
public:
    TReadScope(TZDBDiskTableData& table, int32_t session, int32_t slot, int32_t lockedCode)
        : table_(table), session_(session), slot_(slot) {
        if (!table.disk_.MultiUser() || !table.HasManagers()) return;
        if (!table.TakeTableLock(slot, tlkReadLock, ZDBTableLockWait(tlkReadLock)))
            throw EZDBException("Table is locked", lockedCode);
        locked_ = true;
        try {
            TZDBDiskTablePagesCacheManager& cache = Cache();
            cache.AddReadLock(session, &table);
            readLockAdded_ = true;
            cache.PushTable(session, &table);
            pushed_ = true;
            table.ReloadState(session);
            table.RebuildTemporaryIndexes(session);
        } catch (...) {
            End();
            throw;
        }
    }
    ~TReadScope() { End(); }
    TReadScope(const TReadScope&) = delete;
    TReadScope& operator=(const TReadScope&) = delete;

private:
    TZDBDiskTablePagesCacheManager& Cache() { return table_.disk_.PageManager().DTPC(); }
    // The read itself succeeded or reports its own error; the table lock goes with the session
    // at the latest.
    void End() noexcept {
        if (std::exchange(pushed_, false)) ZDBQuietly([&] { Cache().PopTable(session_, &table_); });
        if (std::exchange(readLockAdded_, false))
            ZDBQuietly([&] { Cache().RemoveReadLock(session_, &table_); });
        if (std::exchange(locked_, false))
            ZDBQuietly([&] { table_.ReleaseTableLock(slot_, tlkReadLock); });
    }

    TZDBDiskTableData& table_;
    int32_t session_;
    int32_t slot_;
    bool locked_ = false;
    bool readLockAdded_ = false;
    bool pushed_ = false;
};

int32_t TZDBDiskTableData::SlotOf(int32_t session) const {
    for (const TZDBTableCursor* cursor : Cursors())
        if (cursor->Session != nullptr && cursor->Session->SessionID() == session)
            return cursor->ConnectionSlot;
    return -1;
}

bool TZDBDiskTableData::TakeTableLock(int32_t slot, uint8_t kind, TZDBTableLockWait wait) {
    if (!disk_.MultiUser()) return true;
    if (!disk_.LockManager().SetTableLock(slot, kind, false, false, wait.WaitMs, wait.Tries,
                                          files_.Locks()))
        return false;
    // What this lock lets the process read must not be half of a dead writer's commit.
    try {
        disk_.PageManager().UndoDeadCommit();
    } catch (...) {
        ReleaseTableLock(slot, kind);
        throw;
    }
    return true;
}

void TZDBDiskTableData::ReleaseTableLock(int32_t slot, uint8_t kind) {
    if (!disk_.MultiUser()) return;
    // A byte that cannot be cleared keeps the lock until the session leaves, which releases
    // everything its slot holds; the operation itself is done.
    disk_.LockManager().ReleaseTableLock(slot, kind, false, true, files_.Locks());
}

int32_t TZDBDiskTableData::GetRecord(TZDBTableCursor& cursor, TZDBGetRecordMode mode) {
    std::lock_guard lock(Database().CriticalSection());
    TReadScope read(*this, SessionOf(cursor).SessionID(), cursor.ConnectionSlot,
                    ReadLockedGetRecord);
    return MoveCursor(cursor, mode);
}

bool TZDBDiskTableData::FindKey(TZDBTableCursor& cursor, const TZDBRangeBound& key) {
    std::lock_guard lock(Database().CriticalSection());
    TReadScope read(*this, SessionOf(cursor).SessionID(), cursor.ConnectionSlot, ReadLockedFindKey);
    return TZDBTableData::FindKey(cursor, key);
}

void TZDBDiskTableData::SetRecNo(TZDBTableCursor& cursor, int64_t recNo) {
    std::lock_guard lock(Database().CriticalSection());
    TReadScope read(*this, SessionOf(cursor).SessionID(), cursor.ConnectionSlot,
                    ReadLockedSetRecNo);
    TZDBTableData::SetRecNo(cursor, recNo);
}

int64_t TZDBDiskTableData::GetRecNo(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    TReadScope read(*this, SessionOf(cursor).SessionID(), cursor.ConnectionSlot,
                    ReadLockedGetRecNo);
    return TZDBTableData::GetRecNo(cursor);
}

int64_t TZDBDiskTableData::GetRecordCount(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    TReadScope read(*this, SessionOf(cursor).SessionID(), cursor.ConnectionSlot,
                    ReadLockedRecordCount);
    return TZDBTableData::GetRecordCount(cursor);
}

void TZDBDiskTableData::SetPhysicalRecNo(TZDBTableCursor& cursor, int64_t recNo) {
    std::lock_guard lock(Database().CriticalSection());
    if (cursor.Buffer == nullptr) throw EZDBException("Nil pointer occured", 10003);
    const int32_t session = SessionOf(cursor).SessionID();
    TReadScope read(*this, session, cursor.ConnectionSlot, ReadLockedSetRecNo);
    const TZDBRecordID id = DiskRecords().RecordIDAtRecNo(session, recNo);
    if (!RecordManager().ReadRecord(session, id, cursor.Buffer))
        throw EZDBException("Record not found", 20144);
    cursor.RecordID = id;
    cursor.BeforeFirst = false;
    cursor.AfterLast = false;
}

int64_t TZDBDiskTableData::GetPhysicalRecNo(TZDBTableCursor& cursor) {
    std::lock_guard lock(Database().CriticalSection());
    if (cursor.BeforeFirst || cursor.AfterLast) return -1;
    const int32_t session = SessionOf(cursor).SessionID();
    TReadScope read(*this, session, cursor.ConnectionSlot, ReadLockedGetRecNo);
    return DiskRecords().RecNoOf(session, cursor.RecordID);
}

int64_t TZDBDiskTableData::PhysicalRecordCount(int32_t session) {
    std::lock_guard lock(Database().CriticalSection());
    TReadScope read(*this, session, SlotOf(session), ReadLockedRecordCount);
    return RecordManager().RecordCount;
}

int64_t TZDBDiskTableData::HighestPosition(int32_t session) {
    std::lock_guard lock(Database().CriticalSection());
    TReadScope read(*this, session, SlotOf(session), ReadLockedPositions);
    return DiskRecords().HighestPosition(session);
}

int64_t TZDBDiskTableData::PositionOf(int32_t, const TZDBRecordID& id) {
    std::lock_guard lock(Database().CriticalSection());
    return DiskRecords().PositionOf(id);
}

TZDBRecordID TZDBDiskTableData::RecordIDAt(int32_t, int64_t position) {
    std::lock_guard lock(Database().CriticalSection());
    return DiskRecords().RecordIDAt(position);
}

bool TZDBDiskTableData::LockTable(TZDBTableCursor& cursor, uint8_t kind, uint32_t waitMs,
                                  uint32_t tries) {
    std::lock_guard lock(Database().CriticalSection());
    if (!disk_.MultiUser()) return true;
    if (!TakeTableLock(cursor.ConnectionSlot, kind, {waitMs, tries})) return false;
    const int32_t session = SessionOf(cursor).SessionID();
    TZDBDiskTablePagesCacheManager& cache = disk_.PageManager().DTPC();
    if (kind == tlkReadLock) cache.AddReadLock(session, this);
    if (kind == tlkCommitWriteLock) cache.AddWriteLock(session, this);
    return true;
}

bool TZDBDiskTableData::UnlockTable(TZDBTableCursor& cursor, uint8_t kind) {
    std::lock_guard lock(Database().CriticalSection());
    if (!disk_.MultiUser()) return true;
    if (!disk_.LockManager().ReleaseTableLock(cursor.ConnectionSlot, kind, false, false,
                                              files_.Locks()))
        return false;
    const int32_t session = SessionOf(cursor).SessionID();
    TZDBDiskTablePagesCacheManager& cache = disk_.PageManager().DTPC();
    if (kind == tlkReadLock) cache.RemoveReadLock(session, this);
    if (kind == tlkCommitWriteLock) cache.RemoveWriteLock(session, this);
    return true;
}

bool TZDBDiskTableData::LockRecord(TZDBTableCursor& cursor, const TZDBRecordID& id, uint32_t waitMs,
                                   uint32_t tries) {
    std::lock_guard lock(Database().CriticalSection());
    if (!disk_.MultiUser()) return true;
    return disk_.LockManager().LockRecord(cursor.ConnectionSlot, files_.Locks(), waitMs, tries, id);
}

bool TZDBDiskTableData::UnlockRecord(TZDBTableCursor& cursor, const TZDBRecordID& id) {
    std::lock_guard lock(Database().CriticalSection());
    if (!disk_.MultiUser()) return true;
    return disk_.LockManager().UnlockRecord(cursor.ConnectionSlot, files_.Locks(), id);
}
