/*
 * Shares one database file among the engine sessions of this process, opening it when the first
 * session registers and closing it when the last one leaves. Open builds the page manager and its
 * dependents (system directory, active-sessions file, table list, lock manager) in locals and
 * stores them only once all have succeeded; Close resets them in the reverse order. Commit and
 * Rollback pass a session's changes to the page manager, and in multi-user mode they take or
 * release that session's transaction locks through the lock manager by its connection slot.
 * Table-list calls reload the list first and save it after each change. Most public methods hold
 * CriticalSection; FormatVersion and the two accessors do not.
 */
#include "engine/storage/DiskDatabaseData.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBQuietly.h"
#include "engine/storage/ActiveSessionsFile.h"
#include "engine/storage/DatabaseLockGuard.h"
#include "engine/storage/DatabaseTableLockManager.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/SystemDirectory.h"

#include <exception>
#include <limits>

namespace {

// Id of the page session under which CreateDatabase commits the new file's system structures.
constexpr int32_t SystemSession = TZDBPageManager::SystemSession;

// Raised by the accessors while the object is closed; being noreturn, callers need no return after
// the check.
[[noreturn]] void NotOpened() {
    throw EZDBException("Error - database file is not opened.", 10459);
}

// Find returns a negative start page when the kind is absent, and that case becomes error 30459,
// so a usable page number is always returned.
int32_t FindSystemFile(const TZDBSystemDirectory& directory, uint8_t kind) {
    const int32_t startPage = directory.Find(kind);
    if (startPage < 0)
        throw EZDBException(30459, "System file not found in the system directory. Kind=%d",
                            {kind});
    return startPage;
}

} // namespace

// Only stores the requested settings and opens nothing. Open later replaces page size, extent size
// and MaxConnections with the values stored in the file.
TZDBDiskDatabaseData::TZDBDiskDatabaseData(const std::string& fileName, bool readOnly,
                                           int32_t maxConnections, const TZDBPassword& password,
                                           int32_t pageSize, int32_t extentSize,
                                           TZDBTableDataFactory tableFactory)
    : TZDBDatabaseData(fileName, std::move(tableFactory)), password_(password),
      readOnlyRequested_(readOnly), maxConnections_(maxConnections), pageSize_(pageSize),
      extentSize_(extentSize) {}

TZDBDiskDatabaseData::~TZDBDiskDatabaseData() {
    // A destructor cannot let an exception out without terminating, so Close runs inside
    // ZDBQuietly.
    ZDBQuietly([&] { Close(); });
}

bool TZDBDiskDatabaseData::IsOpen() const {
    // Close moves pageManager_ out before closing the file, so this reports closed even when
    // CloseDatabase throws.
    return pageManager_ != nullptr;
}

TZDBDiskPageManager& TZDBDiskDatabaseData::PageManager() const {
    if (!pageManager_) NotOpened();
    return *pageManager_;
}

TZDBDatabaseTableLockManager& TZDBDiskDatabaseData::LockManager() const {
    if (!lockManager_) NotOpened();
    return *lockManager_;
}

void TZDBDiskDatabaseData::Open(TZDBSessionRegistration& registration) {
    // Until the moves at the end, everything lives in locals declared after pageManager. If any
    // step throws, they are destroyed before the page manager they reference, and the object stays
    // closed.
    auto pageManager = std::make_unique<TZDBDiskPageManager>();
    pageManager->Front().Retry() = retry_;
    // Copies, because OpenDatabase takes these by reference and may change them, for example by
    // forcing readOnly. A failed opening must leave the members untouched.
    TZDBPassword password = password_;
    bool multiUser = registration.MultiUser;
    bool repairNeeded = false;
    bool readOnly = readOnlyRequested_;
    pageManager->OpenDatabase(Name(), password, multiUser, registration.Exclusive, repairNeeded,
                              readOnly);

    auto directory = std::make_unique<TZDBSystemDirectory>(*pageManager);
    directory->Open();
    auto sessions = std::make_unique<TZDBActiveSessionsFile>(*pageManager);
    sessions->Retry() = retry_;
    sessions->Open(FindSystemFile(*directory, sfkActiveSessions));
    auto tableList = std::make_unique<TZDBTableListFile>(*pageManager);
    tableList->Open(FindSystemFile(*directory, sfkTableList));
    tableList->Load();
    // The lock manager is sized by the slot count stored in the active-sessions file, not by the
    // requested maxConnections_.
    auto lockManager = std::make_unique<TZDBDatabaseTableLockManager>(
        *pageManager, sessions->MaxConnections(), registration.Exclusive);

    const TZDBDatabaseHeader& header = pageManager->Front().Header();
    password_ = password;
    pageSize_ = header.PageSize;
    extentSize_ = header.ExtentSize;
    maxConnections_ = sessions->MaxConnections();
    multiUser_ = multiUser;
    readOnly_ = readOnly;
    exclusive_ = registration.Exclusive;
    repairNeeded_ = repairNeeded;
    pageManager_ = std::move(pageManager);
    systemDirectory_ = std::move(directory);
    activeSessions_ = std::move(sessions);
    tableList_ = std::move(tableList);
    lockManager_ = std::move(lockManager);
}

void TZDBDiskDatabaseData::Close() {
    // Dependents go before the page manager whose pages they use. The page manager is moved into a
    // local first, so the object reads as closed even if CloseDatabase throws.
    holdsAllSlots_ = false;
    lockManager_.reset();
    tableList_.reset();
    activeSessions_.reset();
    systemDirectory_.reset();
    FreeTableData();
    std::unique_ptr<TZDBDiskPageManager> pageManager = std::move(pageManager_);
    if (pageManager) pageManager->CloseDatabase();
}

void TZDBDiskDatabaseData::RegisterSession(TZDBSessionRegistration& registration) {
    std::lock_guard guard(CriticalSection());
    // Only the opener takes the mode the page manager settled on, copied back at the next lines,
    // so the mode check below can fail only for later registrations.
    const bool opening = !IsOpen();
    if (opening) {
        Open(registration);
        registration.RepairNeeded = repairNeeded_;
        registration.MultiUser = multiUser_;
    } else {
        // Only the session that opened the file learns that it needs repair.
        registration.RepairNeeded = false;
    }
    try {
        if (registration.MultiUser != multiUser_)
            throw EZDBException("Cannot open database in multi-user and signle-user mode at the "
                                "same time",
                                20235);
        if (multiUser_) {
            registration.ConnectionSlot = activeSessions_->Connect();
        } else {
            // In single-user mode every session shares slot 0. Only the first session, counted
            // before AddSession, tries to hold all slots.
            registration.ConnectionSlot = 0;
            if (SessionCount() == 0) {
                holdsAllSlots_ = activeSessions_->LockAllSlots();
                // Holding every slot, no other process can change the file: its pages may be
                // read in place. Others connected in multi-user mode: this process may only read.
                if (holdsAllSlots_)
                    pageManager_->StartReadingInPlace();
                else
                    readOnly_ = true;
            }
        }
        AddSession(registration);
    } catch (...) {
        // Closes only what this call opened; a failing later registration leaves the other
        // sessions' file open.
        if (opening) Close();
        throw;
    }
}

void TZDBDiskDatabaseData::UnregisterSession(TZDBSessionRegistration& registration) {
    std::lock_guard guard(CriticalSection());
    // An unknown registration, such as a second unregister, does nothing.
    if (!IsRegistered(registration)) return;
    // The first failure is kept so that the session is still removed and the file still closed;
    // Close's own error is rethrown only when nothing failed earlier.
    std::exception_ptr failure;
    try {
        // What the session did not commit must not pass to the next session given its id.
        DropDeferredFor(registration.SessionID);
        pageManager_->CancelChanges(registration.SessionID);
        RollbackTables(registration.SessionID);
        if (multiUser_) {
            lockManager_->ReleaseSlot(registration.ConnectionSlot);
            activeSessions_->Disconnect(registration.ConnectionSlot);
        } else if (holdsAllSlots_ && SessionCount() == 1) {
            holdsAllSlots_ = false;
            activeSessions_->UnlockAllSlots();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    RemoveSession(registration);
    registration.SessionID = -1;
    registration.ConnectionSlot = -1;
    if (SessionCount() == 0) {
        try {
            Close();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void TZDBDiskDatabaseData::CreateDatabase() {
    std::lock_guard guard(CriticalSection());
    if (IsOpen()) throw EZDBException(10461, "Error - database file %s is in use.", {Name()});
    // Both values are stored as uint16_t, so the accepted range is 0 to 65535. A page size of
    // 70000, for example, is refused before any file is made.
    if (pageSize_ < 0 || pageSize_ > std::numeric_limits<uint16_t>::max() || extentSize_ < 0 ||
        extentSize_ > std::numeric_limits<uint16_t>::max())
        throw EZDBException(20239, "Invalid database parameters. PageSize = %d, ExtentSize = %d",
                            {pageSize_, extentSize_});
    // A local page manager, so creating a file never opens this object. pageManager_ stays null
    // throughout.
    TZDBDiskPageManager pageManager;
    pageManager.CreateDatabase(Name(), password_, static_cast<uint16_t>(extentSize_),
                               static_cast<uint16_t>(pageSize_));
    // The page manager closes the file when it goes, also on an error path.
    TZDBSystemDirectory directory(pageManager);
    directory.Create();
    TZDBActiveSessionsFile sessions(pageManager);
    // Create returns each file's start page, which the directory records under its kind for
    // FindSystemFile to look up at opening.
    directory.Add(sfkActiveSessions, sessions.Create(maxConnections_));
    TZDBTableListFile tableList(pageManager);
    directory.Add(sfkTableList, tableList.Create());
    directory.Save();
    pageManager.ApplyChanges(SystemSession);
    pageManager.CloseDatabase();
}

int32_t TZDBDiskDatabaseData::NextObjectID() {
    std::lock_guard guard(CriticalSection());
    return PageManager().Front().NextObjectID();
}

void TZDBDiskDatabaseData::Commit(int32_t session, bool flush) {
    std::lock_guard guard(CriticalSection());
    TZDBDiskPageManager& pageManager = PageManager();
    const TZDBSessionRegistration* registration = FindSession(session);
    // Multi-user commits for a session id that is not registered run without commit locks.
    const bool locking = multiUser_ && registration != nullptr;
    if (locking && !lockManager_->AcquireCommitLocks(registration->ConnectionSlot))
        throw EZDBException("Cannot commit changes. Locks of modified tables failed", 20233);
    // If ApplyChanges throws, the transaction locks stay held, because they are released only
    // after the apply and the optional flush.
    RunDeferredFor(session);
    pageManager.ApplyChanges(session);
    if (flush) pageManager.Front().File().FlushFileBuffers();
    if (locking) lockManager_->ReleaseTransactionLocks(registration->ConnectionSlot);
}

void TZDBDiskDatabaseData::Rollback(int32_t session) {
    std::lock_guard guard(CriticalSection());
    TZDBDiskPageManager& pageManager = PageManager();
    const TZDBSessionRegistration* registration = FindSession(session);
    // Locks are released before the pending pages are dropped, the reverse of Commit's order.
    if (multiUser_ && registration != nullptr)
        lockManager_->ReleaseTransactionLocks(registration->ConnectionSlot);
    DropDeferredFor(session);
    pageManager.CancelChanges(session);
    RollbackTables(session);
}

void TZDBDiskDatabaseData::FlushBuffers() {
    std::lock_guard guard(CriticalSection());
    PageManager().Front().File().FlushFileBuffers();
}

bool TZDBDiskDatabaseData::IsEncrypted() const {
    std::lock_guard guard(CriticalSection());
    // Reports false while closed instead of raising 10459 as PageManager would.
    return pageManager_ && pageManager_->IsEncrypted();
}

void TZDBDiskDatabaseData::TruncateFreeTail() {
    std::lock_guard guard(CriticalSection());
    TZDBDatabaseFront& front = PageManager().Front();
    // Decided on the stored header: another process may have used pages since it was read.
    TZDBDatabaseLockGuard lock(front, 20231);
    front.ReadHeader();
    front.TruncateFreeTail();
}

bool TZDBDiskDatabaseData::RepairMode() const {
    std::lock_guard guard(CriticalSection());
    // Reports false while closed; SetRepairMode is likewise ignored while closed.
    return pageManager_ && pageManager_->FreeSpace().RepairMode();
}

void TZDBDiskDatabaseData::SetRepairMode(bool repairMode) {
    std::lock_guard guard(CriticalSection());
    if (pageManager_) pageManager_->FreeSpace().SetRepairMode(repairMode);
}

double TZDBDiskDatabaseData::FormatVersion() const {
    // Takes no critical section, and raises 10459 through PageManager while closed.
    return PageManager().Front().Header().Version;
}

// nativeError is the code raised when the list is absent: 20129 for lookups, and 20127, 20130 or
// 20131 for add, delete and rename.
TZDBTableListFile& TZDBDiskDatabaseData::TableList(int32_t nativeError) {
    if (!tableList_) throw EZDBException("Pointer is nil", nativeError);
    tableList_->Load();
    return *tableList_;
}

void TZDBDiskDatabaseData::GetTableNames(std::vector<std::string>& list) {
    std::lock_guard guard(CriticalSection());
    TableList(20129).GetTableNames(list);
}

bool TZDBDiskDatabaseData::TableExists(const std::string& name) {
    std::lock_guard guard(CriticalSection());
    return TableList(20129).TableExists(name);
}

void TZDBDiskDatabaseData::AddTable(const std::string& name, int32_t objectID,
                                    int32_t metaDataStart, int32_t mostUpdatedStart,
                                    int32_t lockFileStart) {
    std::lock_guard guard(CriticalSection());
    TZDBTableListFile& list = TableList(20127);
    list.AddTable(name, objectID, metaDataStart, mostUpdatedStart, lockFileStart);
    // Save is issued after every change, so the next reload by any caller sees the added entry.
    list.Save();
}

TZDBTableListEntry TZDBDiskDatabaseData::FindTable(const std::string& name) {
    std::lock_guard guard(CriticalSection());
    return TableList(20129).FindTable(name);
}

void TZDBDiskDatabaseData::DeleteTable(const std::string& name) {
    std::lock_guard guard(CriticalSection());
    TZDBTableListFile& list = TableList(20130);
    list.DeleteTable(name);
    list.Save();
}

void TZDBDiskDatabaseData::RenameTable(const std::string& oldName, const std::string& newName) {
    std::lock_guard guard(CriticalSection());
    TZDBTableListFile& list = TableList(20131);
    list.RenameTable(oldName, newName);
    list.Save();
}

void TZDBDiskDatabaseData::LockTables() {
    std::lock_guard guard(CriticalSection());
    // Delegated to the database front; UnlockTables undoes it in the same way.
    PageManager().Front().LockTables();
}

void TZDBDiskDatabaseData::UnlockTables() {
    std::lock_guard guard(CriticalSection());
    PageManager().Front().UnlockTables();
}
