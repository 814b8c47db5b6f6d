#pragma once
// TZDBDatabaseData: one database as the sessions of this process share it: the disk database of
// one file, or one of the built-in MEMORY and TEMP databases. Sessions register and unregister;
// the object keeps their registrations, hands out session ids, owns the table data objects of
// the tables opened in it, and runs commit and rollback of a session's changes.
//
// Thread-safety: every operation holds the object's critical section, which the table and page
// layers hold too for all their work on this database (CriticalSection()). It is re-entrant.
#include "engine/storage/DatabaseTable.h"
#include "engine/storage/SessionRegistration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TZDBDatabaseData {
public:
    TZDBDatabaseData(std::string name, TZDBTableDataFactory tableFactory);
    virtual ~TZDBDatabaseData();
    TZDBDatabaseData(const TZDBDatabaseData&) = delete;
    TZDBDatabaseData& operator=(const TZDBDatabaseData&) = delete;

    // Slots, in this order, shared by all kinds of database.
    // Adds the session and gives it its id (and, per kind, its slot and mode).
    virtual void RegisterSession(TZDBSessionRegistration& registration);
    virtual void UnregisterSession(TZDBSessionRegistration& registration);
    // True when the object has no session and its owner should free it now; the built-in
    // databases live until the engine ends.
    virtual bool FreeWhenIdle();
    virtual void GetTableNames(std::vector<std::string>& list);
    virtual void CreateDatabase();
    // A new table data object for the named table, kept in the object's list: "Cannot create
    // table data for table '%s'. No table layer is available" (20301) without a factory.
    virtual IZDBDatabaseTable& CreateTableData(const std::string& name);
    // The table data object whose name matches ignoring case, or null.
    virtual IZDBDatabaseTable* FindTableData(const std::string& name);
    virtual IZDBDatabaseTable& GetTableData(const std::string& name);
    // Takes the table data object out of the list and frees it (a built-in database's table
    // that was deleted, or whose creation failed).
    void RemoveTableData(IZDBDatabaseTable& table);
    virtual int32_t NextObjectID() = 0;
    virtual void Commit(int32_t session, bool flush);
    virtual void Rollback(int32_t session);
    virtual void FlushBuffers();

    virtual bool TableExists(const std::string& name);

    // Work a table leaves for a session's commit (its stored state, written once per
    // transaction instead of once per change): Commit does it before the session's pages go
    // out, inside the commit's bracket; a rollback drops it. One entry per owner and session;
    // a later entry replaces an earlier one.
    void DeferToCommit(int32_t session, const void* owner, std::function<void()> work);
    // Whether any session has work of the owner waiting.
    bool HasDeferred(const void* owner) const;
    // Does the owner's waiting work now, for every session (a table about to close); entries
    // whose work fails stay, and the first error passes on once all were tried.
    void RunDeferred(const void* owner);

    // "MEMORY", "TEMP", or the database file's name.
    const std::string& Name() const { return name_; }
    std::recursive_mutex& CriticalSection() const { return mutex_; }
    int SessionCount() const;
    bool MultiUser() const { return multiUser_; }
    bool ReadOnly() const { return readOnly_; }

protected:
    // The registration of a session id, or null.
    TZDBSessionRegistration* FindSession(int32_t session) const;
    void AddSession(TZDBSessionRegistration& registration);
    void RemoveSession(TZDBSessionRegistration& registration);
    bool IsRegistered(const TZDBSessionRegistration& registration) const;
    // Rolls back the work of every table data object for the session.
    void RollbackTables(int32_t session);
    void FreeTableData();
    // The session's waiting work, done (an entry leaves when its work succeeds) or dropped.
    void RunDeferredFor(int32_t session);
    void DropDeferredFor(int32_t session);

    bool multiUser_ = false;
    bool readOnly_ = false;

private:
    std::string name_;
    TZDBTableDataFactory tableFactory_;
    mutable std::recursive_mutex mutex_;
    std::vector<TZDBSessionRegistration*> sessions_;
    std::vector<std::unique_ptr<IZDBDatabaseTable>> tables_;
    struct TDeferred {
        int32_t Session;
        const void* Owner;
        std::function<void()> Work;
    };
    std::vector<TDeferred> deferred_;
};
