/*
 * Keeps the shared state of one database: registered sessions, table data objects and work waiting
 * for a session's commit, all guarded by one recursive mutex. Public methods lock it. The
 * protected helpers (FindSession, AddSession, RollbackTables, the deferred-work helpers) lock
 * nothing themselves, so their callers hold it. A session gets the lowest unused id when it
 * registers. Unregistering or rolling back a session first drops its deferred work. Commit,
 * CreateDatabase and FlushBuffers do nothing at this level.
 */
#include "engine/storage/DatabaseData.h"

#include "engine/base/ZDBException.h"
#include "platform/text/CaseMap.h"

#include <algorithm>
#include <exception>

TZDBDatabaseData::TZDBDatabaseData(std::string name, TZDBTableDataFactory tableFactory)
    : name_(std::move(name)), tableFactory_(std::move(tableFactory)) {}

TZDBDatabaseData::~TZDBDatabaseData() = default;

int TZDBDatabaseData::SessionCount() const {
    std::lock_guard guard(mutex_);
    return static_cast<int>(sessions_.size());
}

TZDBSessionRegistration* TZDBDatabaseData::FindSession(int32_t session) const {
    // The registrations are not owned here; the list holds the callers' objects by address.
    for (TZDBSessionRegistration* registration : sessions_)
        if (registration->SessionID == session) return registration;
    return nullptr;
}

bool TZDBDatabaseData::IsRegistered(const TZDBSessionRegistration& registration) const {
    return std::find(sessions_.begin(), sessions_.end(), &registration) != sessions_.end();
}

void TZDBDatabaseData::AddSession(TZDBSessionRegistration& registration) {
    // The lowest free id: ids stay small, and the page manager's per-session records (kept for
    // its whole life) are reused instead of piling up.
    int32_t id = 0;
    // With ids 0, 1 and 3 taken, the loop stops at 2.
    while (FindSession(id) != nullptr)
        ++id;
    registration.SessionID = id;
    sessions_.push_back(&registration);
}

void TZDBDatabaseData::RemoveSession(TZDBSessionRegistration& registration) {
    std::erase(sessions_, &registration);
}

void TZDBDatabaseData::RegisterSession(TZDBSessionRegistration& registration) {
    std::lock_guard guard(mutex_);
    // The base kind gives every session slot 0 and the database's mode.
    registration.ConnectionSlot = 0;
    registration.MultiUser = multiUser_;
    AddSession(registration);
}

void TZDBDatabaseData::UnregisterSession(TZDBSessionRegistration& registration) {
    std::lock_guard guard(mutex_);
    // The session's deferred work goes first. Its id may go to the next session that registers,
    // whose commit would otherwise run the leftover entries.
    DropDeferredFor(registration.SessionID);
    RemoveSession(registration);
}

bool TZDBDatabaseData::FreeWhenIdle() {
    // The base kind is freed as soon as no session remains.
    return SessionCount() == 0;
}

void TZDBDatabaseData::GetTableNames(std::vector<std::string>& list) {
    std::lock_guard guard(mutex_);
    list.clear();
    for (const auto& table : tables_)
        list.push_back(table->TableName());
}

void TZDBDatabaseData::CreateDatabase() {}

IZDBDatabaseTable& TZDBDatabaseData::CreateTableData(const std::string& name) {
    std::lock_guard guard(mutex_);
    if (!tableFactory_)
        throw EZDBException(
            20301, "Cannot create table data for table '%s'. No table layer is available", {name});
    tables_.push_back(tableFactory_(*this, name));
    // The object is owned by tables_. The reference holds until RemoveTableData or FreeTableData
    // frees it.
    return *tables_.back();
}

IZDBDatabaseTable* TZDBDatabaseData::FindTableData(const std::string& name) {
    std::lock_guard guard(mutex_);
    // Names match ignoring case, and the first match wins.
    for (const auto& table : tables_)
        if (AnsiSameText(table->TableName(), name)) return table.get();
    return nullptr;
}

IZDBDatabaseTable& TZDBDatabaseData::GetTableData(const std::string& name) {
    std::lock_guard guard(mutex_);
    // The lock spans the lookup and the creation, so two sessions cannot both create the same
    // name. The recursive mutex lets the inner calls lock again.
    if (IZDBDatabaseTable* table = FindTableData(name)) return *table;
    return CreateTableData(name);
}

void TZDBDatabaseData::RemoveTableData(IZDBDatabaseTable& table) {
    std::lock_guard guard(mutex_);
    // Dropping the unique_ptr frees the object, and any reference to it is then invalid.
    std::erase_if(tables_, [&](const auto& item) { return item.get() == &table; });
}

void TZDBDatabaseData::Commit(int32_t, bool) {}

void TZDBDatabaseData::Rollback(int32_t session) {
    std::lock_guard guard(mutex_);
    // Waiting work is dropped before the tables undo the session's changes, so none of it runs for
    // a rolled-back transaction.
    DropDeferredFor(session);
    RollbackTables(session);
}

void TZDBDatabaseData::FlushBuffers() {}

bool TZDBDatabaseData::TableExists(const std::string& name) {
    std::vector<std::string> names;
    // Going through the virtual GetTableNames lets a derived kind's names count. The match ignores
    // case.
    GetTableNames(names);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& table) { return AnsiSameText(table, name); });
}

void TZDBDatabaseData::RollbackTables(int32_t session) {
    for (const auto& table : tables_)
        table->RollbackSession(session);
}

void TZDBDatabaseData::FreeTableData() {
    // The deferred entries go before the tables they were left by.
    deferred_.clear();
    tables_.clear();
}

void TZDBDatabaseData::DeferToCommit(int32_t session, const void* owner,
                                     std::function<void()> work) {
    std::lock_guard guard(mutex_);
    for (TDeferred& entry : deferred_)
        if (entry.Session == session && entry.Owner == owner) {
            entry.Work = std::move(work);
            return;
        }
    deferred_.push_back({session, owner, std::move(work)});
}

bool TZDBDatabaseData::HasDeferred(const void* owner) const {
    std::lock_guard guard(mutex_);
    // Any session counts; the session id is not looked at.
    return std::any_of(deferred_.begin(), deferred_.end(),
                       [owner](const TDeferred& entry) { return entry.Owner == owner; });
}

namespace {

// Does the chosen entries' work, dropping each that succeeds; the first error passes on once
// every chosen entry was tried (its work is still needed).
template <typename TEntries, typename TChosen> void RunChosen(TEntries& entries, TChosen chosen) {
    std::exception_ptr failure;
    // Work runs inside the erase predicate. Returning true removes an entry that succeeded, and a
    // failed one stays for a later try.
    std::erase_if(entries, [&](const auto& entry) {
        if (!chosen(entry)) return false;
        try {
            entry.Work();
            return true;
        } catch (...) {
            // Only the first error is kept. Later failures leave their entries in place, but their
            // errors are not passed on.
            if (!failure) failure = std::current_exception();
            return false;
        }
    });
    if (failure) std::rethrow_exception(failure);
}

} // namespace

void TZDBDatabaseData::RunDeferred(const void* owner) {
    std::lock_guard guard(mutex_);
    RunChosen(deferred_, [owner](const TDeferred& entry) { return entry.Owner == owner; });
}

void TZDBDatabaseData::RunDeferredFor(int32_t session) {
    // Nothing is locked here: the caller's commit already holds the critical section.
    RunChosen(deferred_, [session](const TDeferred& entry) { return entry.Session == session; });
}

void TZDBDatabaseData::DropDeferredFor(int32_t session) {
    std::erase_if(deferred_,
                  [session](const TDeferred& entry) { return entry.Session == session; });
}
