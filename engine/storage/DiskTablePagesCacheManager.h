#pragma once
// TZDBDiskTablePagesCacheManager: per engine session, the table stamps under which cached pages
// may be trusted in multi-user mode.
//
// While a session holds a read or commit-write lock on a table, the table's stamp (read once
// when the lock was first taken) is fixed for that session. A page validated once under that
// stamp is trusted for the rest of the lock; the first use under a new stamp costs a read of the
// page's stored change stamp. The stamp is forgotten when the session's last lock on the table
// goes. The stamp that applies is the one of the table the session is working in now (the top
// of its table stack).
#include <cstdint>
#include <vector>

class TZDBTableData;

struct TZDBDTPCTableInfo {
    const TZDBTableData* Table = nullptr;
    int32_t ReadLocks = 0;
    int32_t WriteLocks = 0;
    bool StampKnown = false;
    int32_t Stamp = -1;
};

struct TZDBDTPCSessionInfo {
    std::vector<TZDBDTPCTableInfo> Tables;
    std::vector<const TZDBTableData*> TableStack;
};

class TZDBDiskTablePagesCacheManager {
public:
    void AddReadLock(int32_t session, const TZDBTableData* table);
    void RemoveReadLock(int32_t session, const TZDBTableData* table);
    void AddWriteLock(int32_t session, const TZDBTableData* table);
    void RemoveWriteLock(int32_t session, const TZDBTableData* table);
    bool IsStampKnown(int32_t session, const TZDBTableData* table);
    // Only the first stamp of a locking period counts.
    void SetTableStamp(int32_t session, const TZDBTableData* table, int32_t stamp);
    void PushTable(int32_t session, const TZDBTableData* table);
    void PopTable(int32_t session, const TZDBTableData* table);
    // The stamp of the session's current table, when it is locked and its stamp known.
    bool CurrentStamp(int32_t session, int32_t& stamp);

private:
    TZDBDTPCSessionInfo& Session(int32_t session);
    TZDBDTPCTableInfo& Table(int32_t session, const TZDBTableData* table);
    static void ForgetIfUnlocked(TZDBDTPCTableInfo& info);

    // Indexed by session id + 2 (the system session -2 is entry 0).
    std::vector<TZDBDTPCSessionInfo> sessions_;
};
