/*
 * Tracks, for each session and table, how many read and write locks are held and the stamp
 * recorded for that locking period. Session turns an id of -2 or more into a slot of sessions_,
 * and Table finds or appends the record for a table pointer within that session. Releasing the
 * last lock clears the stamp, so the next SetTableStamp records a fresh one. CurrentStamp reads
 * the record of the table on top of the stack kept by PushTable and PopTable.
 */
#include "engine/storage/DiskTablePagesCacheManager.h"

#include "engine/base/ZDBException.h"

#include <algorithm>

TZDBDTPCSessionInfo& TZDBDiskTablePagesCacheManager::Session(int32_t session) {
    // Session -2 maps to slot 0 and session 0 to slot 2. Asking for session 5 when there are 3
    // slots resizes the vector to 8.
    if (session < -2) throw EZDBException("Invalid Session ID", 20186);
    const size_t index = static_cast<size_t>(session + 2);
    if (index >= sessions_.size()) sessions_.resize(index + 1);
    return sessions_[index];
}

TZDBDTPCTableInfo& TZDBDiskTablePagesCacheManager::Table(int32_t session,
                                                         const TZDBTableData* table) {
    std::vector<TZDBDTPCTableInfo>& tables = Session(session).Tables;
    // Records are matched by pointer. An unseen table gets a record with no locks and no stamp, so
    // even a query creates one. Appending can move the other records, so a reference from an
    // earlier Table call may not survive a later one.
    for (TZDBDTPCTableInfo& info : tables)
        if (info.Table == table) return info;
    tables.push_back({table});
    return tables.back();
}

void TZDBDiskTablePagesCacheManager::ForgetIfUnlocked(TZDBDTPCTableInfo& info) {
    // The stamp is cleared only when both counts reach zero. Releasing a read lock while a write
    // lock is held keeps it.
    if (info.ReadLocks + info.WriteLocks == 0) {
        info.StampKnown = false;
        info.Stamp = -1;
    }
}

void TZDBDiskTablePagesCacheManager::AddReadLock(int32_t session, const TZDBTableData* table) {
    ++Table(session, table).ReadLocks;
}

void TZDBDiskTablePagesCacheManager::RemoveReadLock(int32_t session, const TZDBTableData* table) {
    TZDBDTPCTableInfo& info = Table(session, table);
    // The count is clamped at zero, so an unmatched release cannot make it negative.
    info.ReadLocks = std::max(info.ReadLocks - 1, 0);
    ForgetIfUnlocked(info);
}

void TZDBDiskTablePagesCacheManager::AddWriteLock(int32_t session, const TZDBTableData* table) {
    ++Table(session, table).WriteLocks;
}

void TZDBDiskTablePagesCacheManager::RemoveWriteLock(int32_t session, const TZDBTableData* table) {
    TZDBDTPCTableInfo& info = Table(session, table);
    info.WriteLocks = std::max(info.WriteLocks - 1, 0);
    ForgetIfUnlocked(info);
}

bool TZDBDiskTablePagesCacheManager::IsStampKnown(int32_t session, const TZDBTableData* table) {
    return Table(session, table).StampKnown;
}

void TZDBDiskTablePagesCacheManager::SetTableStamp(int32_t session, const TZDBTableData* table,
                                                   int32_t stamp) {
    TZDBDTPCTableInfo& info = Table(session, table);
    // Once a stamp is known, later stamps are ignored until ForgetIfUnlocked clears it.
    if (info.StampKnown) return;
    info.StampKnown = true;
    info.Stamp = stamp;
}

void TZDBDiskTablePagesCacheManager::PushTable(int32_t session, const TZDBTableData* table) {
    Session(session).TableStack.push_back(table);
}

void TZDBDiskTablePagesCacheManager::PopTable(int32_t session, const TZDBTableData* table) {
    std::vector<const TZDBTableData*>& stack = Session(session).TableStack;
    // The search runs from the top, so the most recent entry is removed: stack A,B,A minus A gives
    // A,B. A table not on the stack leaves it unchanged.
    const auto it = std::find(stack.rbegin(), stack.rend(), table);
    if (it != stack.rend()) stack.erase(std::next(it).base());
}

bool TZDBDiskTablePagesCacheManager::CurrentStamp(int32_t session, int32_t& stamp) {
    const std::vector<const TZDBTableData*>& stack = Session(session).TableStack;
    if (stack.empty()) return false;
    const TZDBDTPCTableInfo& info = Table(session, stack.back());
    // When this returns false, `stamp` is left untouched.
    if (info.ReadLocks + info.WriteLocks == 0 || !info.StampKnown) return false;
    stamp = info.Stamp;
    return true;
}
