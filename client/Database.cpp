/*
 * Implements a database connection: the session it is registered in, the check on its name,
 * opening and closing its engine session, and transactions. A connection counts as connected
 * exactly while engineSession_ is non-null. That pointer is either owned through
 * ownedEngineSession_ or borrowed from a HandleShared connection of the same name, and
 * sharedHandle_ records which. Attach runs before any open, create or delete, so registration
 * always follows SessionName. Open retries a refused password and repairs at most once. Close
 * shuts the datasets first, then the connections borrowing this engine session, then the engine
 * session itself.
 */
#include "client/Database.h"

#include "client/ClientConsts.h"
#include "client/Engine.h"
#include "client/NameCompare.h"
#include "client/Session.h"
#include "client/SessionList.h"
#include "engine/base/ZDBException.h"
#include "engine/storage/DatabasePassword.h"
#include "platform/component/DatabaseError.h"
#include "platform/text/Format.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

using namespace ZDBClientConsts;

namespace {

// The session on the owner that names its components' sessions, if any.
TZDBSession* AutoNamedSession(const TComponent* owner) {
    // The first component on the owner that is a session with AutoSessionName set wins; a null
    // owner or no such component gives null.
    if (!owner) return nullptr;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        auto* session = dynamic_cast<TZDBSession*>(owner->Components(i));
        if (session && session->AutoSessionName()) return session;
    }
    return nullptr;
}

bool FileExists(const std::string& fileName) {
    std::error_code error;
    // An empty name is false without a filesystem call, and filesystem errors count as "not a
    // file" rather than throwing.
    return !fileName.empty() && std::filesystem::is_regular_file(fileName, error);
}

IZDBEngineLayer& RequireEngineLayer(const std::string& fileName) {
    IZDBEngineLayer* layer = TZDBEngine::Instance().Layer();
    if (!layer)
        throw EZDBException(ZDBEngineSessionNotAvailable, SEngineSessionNotAvailable, {fileName});
    return *layer;
}

// Clears a flag when the scope ends, also by an exception.
class TFlagScope {
public:
    // Close uses this so that closing_ is reset even when a dataset's close throws.
    explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

TZDBDatabase::TZDBDatabase(TComponent* owner) : TZDBDatabase(owner, nullptr) {}

TZDBDatabase::TZDBDatabase(TComponent* owner, TZDBSession* session) : TComponent(owner) {
    // Session choice runs in order: explicit, then the owner's auto-named session, then the
    // default one. SessionName starts as that session's name.
    if (!session) session = AutoNamedSession(owner);
    if (!session) session = &TZDBEngine::DefaultSession();
    session_ = session;
    sessionName_ = session->SessionName();
    session->AddDatabase(this);
}

TZDBDatabase::~TZDBDatabase() {
    // Close errors are swallowed, and Detach still removes the connection from its session.
    Destroying();
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the engine session has been let go all the same.
    }
    Detach();
}

void TZDBDatabase::Detach() {
    if (session_) session_->RemoveDatabase(this);
    session_ = nullptr;
}

std::string TZDBDatabase::CurrentVersion() const {
    return SCurrentVersion;
}

void TZDBDatabase::SetConnected(bool connected) {
    // While loading, the wish is only remembered; Loaded opens afterwards.
    if (IsLoading()) {
        connectOnLoaded_ = connected;
        return;
    }
    if (connected)
        Open();
    else
        Close();
}

void TZDBDatabase::SetDatabaseFileName(const std::string& fileName) {
    // Setting the same name does nothing. A different file closes the connection first, so an open
    // connection always matches the stored file name.
    if (fileName == settings_.DatabaseFileName) return;
    Close();
    settings_.DatabaseFileName = fileName;
}

void TZDBDatabase::SetDatabaseName(const std::string& name) {
    if (Connected()) DatabaseError(SDatabaseOpen, this);
    if (!IsLoading() && session_) CheckDuplicateName(*session_, name);
    settings_.DatabaseName = name;
}

void TZDBDatabase::SetSessionName(const std::string& name) {
    if (Connected()) DatabaseError(SDatabaseOpen, this);
    // If Attach refuses the new session, the previous name is restored. While loading the name is
    // only stored, and Loaded attaches.
    const std::string previous = sessionName_;
    sessionName_ = name;
    if (IsLoading()) return;
    try {
        Attach(false);
    } catch (...) {
        sessionName_ = previous;
        throw;
    }
}

void TZDBDatabase::Loaded() {
    Attach(false);
    if (connectOnLoaded_) {
        // The flag is cleared before Open, so a failed open is not retried on a later Loaded.
        connectOnLoaded_ = false;
        Open();
    }
}

TZDBSession& TZDBDatabase::Attach(bool opening) {
    TZDBSessionList& sessions = TZDBEngine::Sessions();
    // Opening uses GetSession. Otherwise FindSession is tried, and when it finds nothing an
    // already registered connection stays where it is.
    TZDBSession* target =
        opening ? &sessions.GetSession(sessionName_) : sessions.FindSession(sessionName_);
    if (!target) {
        if (session_) return *session_;
        target = &sessions.GetSession(sessionName_);
    }
    if (target != session_) {
        // The name is checked in the target before leaving the old session, so a refused move
        // leaves the registration unchanged.
        CheckDuplicateName(*target, settings_.DatabaseName);
        if (session_) session_->RemoveDatabase(this);
        session_ = target;
        target->AddDatabase(this);
    }
    // Only an open starts the target session.
    if (opening) target->SetActive(true);
    return *target;
}

void TZDBDatabase::CheckDuplicateName(TZDBSession& session, const std::string& name) {
    // An empty name never conflicts.
    if (name.empty()) return;
    std::lock_guard guard(session.list_.ProcessLock());
    // The index does not advance after a delete. The destructor's Detach removes the deleted
    // connection from this list, so the next one moves into the same index: in [A, tmp, B],
    // deleting tmp at 1 puts B at 1.
    for (size_t i = 0; i < session.databases_.size();) {
        TZDBDatabase* other = session.databases_[i];
        if (other == this || !SameName(other->DatabaseName(), name) ||
            (handleShared_ && other->handleShared_)) {
            ++i;
            continue;
        }
        if (!other->temporary_ || other->useCount_ > 0)
            DatabaseErrorFmt(SDuplicateDatabaseName, {name}, this);
        delete other; // an idle temporary connection gives way; it leaves the list
    }
}

void TZDBDatabase::RequireName() const {
    if (settings_.DatabaseName.empty()) DatabaseError(SDatabaseNameMissing, this);
}

void TZDBDatabase::Open() {
    if (Connected()) return;
    // A temporary connection needs no name and skips the file existence check.
    if (!temporary_) RequireName();
    TZDBSession& session = Attach(true);
    // A borrowed engine session returns before the session lock and the file check.
    if (handleShared_ && TakeOverSharedHandle()) return;
    TZDBSessionLock lock(session);
    if (!temporary_ && !FileExists(settings_.DatabaseFileName))
        DatabaseErrorFmt(SDatabaseFileNotExists, {settings_.DatabaseFileName}, this);
    OpenEngineSession();
}

bool TZDBDatabase::TakeOverSharedHandle() {
    // The first connected HandleShared connection with the same name lends its raw pointer, not
    // ownership. sharedHandle_ makes Close forget the pointer instead of freeing it.
    for (TZDBDatabase* other : session_->databases_) {
        if (other != this && other->Connected() && other->handleShared_ &&
            SameName(other->DatabaseName(), settings_.DatabaseName)) {
            engineSession_ = other->engineSession_;
            sharedHandle_ = true;
            return true;
        }
    }
    return false;
}

void TZDBDatabase::OpenEngineSession() {
    IZDBEngineLayer& layer = RequireEngineLayer(settings_.DatabaseFileName);
    bool repaired = false;
    // Each pass builds a fresh engine session from settings_, which AskPassword may have given a
    // new password.
    for (;;) {
        std::unique_ptr<IZDBEngineSession> session = layer.CreateSession(settings_);
        if (!session) DatabaseError(SDatabaseOpenError, this);
        try {
            session->SetConnected(true);
        } catch (const EZDBException& error) {
            // Only a refused password with AskPassword returning true retries; any other error, or
            // a declined prompt, rethrows.
            if (error.NativeError() == ZDBInvalidPassword && AskPassword()) continue;
            throw;
        }
        // One repair at most: a file that still needs it afterwards is opened as it is.
        if (!repaired && session->RepairNeeded() && !silentMode_ && DecideRepair(*session)) {
            // The engine session is disconnected and freed before the repair, so it does not hold
            // the file.
            session->SetConnected(false);
            session.reset();
            RepairOnOpen();
            repaired = true;
            continue;
        }
        // Only these granted settings are copied back; the names and the password stay as set.
        const TZDBConnectionSettings granted = session->Settings();
        settings_.ReadOnly = granted.ReadOnly;
        settings_.EncryptionAlgorithm = granted.EncryptionAlgorithm;
        settings_.PageSize = granted.PageSize;
        settings_.PagesPerExtent = granted.PagesPerExtent;
        settings_.MaxConnections = granted.MaxConnections;
        // engineSession_ is set last, so Connected turns true only after a complete open.
        ownedEngineSession_ = std::move(session);
        engineSession_ = ownedEngineSession_.get();
        return;
    }
}

bool TZDBDatabase::DecideRepair(const IZDBEngineSession& session) {
    IZDBPrompts& prompts = TZDBEngine::Instance().Prompts();
    // An old format is always repaired, without asking OnNeedRepair; the information is skipped
    // while questions are suppressed.
    if (session.FormatVersion() < ZDBOldFormatBelow) {
        if (!suppressRepairQuestions_) prompts.ShowInformation(SOldFormat);
        return true;
    }
    if (OnNeedRepair) {
        bool repair = false;
        // When a handler is assigned, it decides; its answer defaults to no and no prompt is
        // shown.
        OnNeedRepair(this, repair);
        return repair;
    }
    // Without a handler, suppressed questions mean no repair.
    return !suppressRepairQuestions_ && prompts.AskYesNo(SNeedRepair);
}

void TZDBDatabase::RepairOnOpen() {
    const bool suppressed = suppressRepairQuestions_;
    // Suppressed during the repair, so connections it opens do not ask again; restored before the
    // result is judged.
    suppressRepairQuestions_ = true;
    std::string errorText;
    bool repaired = false;
    std::string cause;
    try {
        repaired = RepairDatabase(errorText);
        cause = errorText;
    } catch (const std::exception& error) {
        // A std::exception from the repair becomes the cause in the conversion error.
        cause = error.what();
    }
    suppressRepairQuestions_ = suppressed;
    if (!repaired)
        throw EZDBException(ZDBCannotConvert, SCannotConvert, {settings_.DatabaseFileName, cause});
    // A successful repair that met errors still opens, after warning with their text.
    if (!errorText.empty()) TZDBEngine::Instance().Prompts().ShowWarning(errorText);
}

bool TZDBDatabase::RepairDatabase(std::string& errorText) {
    errorText.clear();
    throw EZDBException(ZDBRepairNotAvailable, SRepairNotAvailable, {settings_.DatabaseFileName});
}

bool TZDBDatabase::AskPassword() {
    // The handler takes precedence over the prompt, and silent mode never prompts.
    if (OnPassword) {
        bool continueOpen = false;
        OnPassword(this, continueOpen);
        return continueOpen;
    }
    if (silentMode_) return false;
    std::string password;
    if (!TZDBEngine::Instance().Prompts().PromptPassword(settings_.DatabaseName, password))
        return false;
    // Stored so that the next CreateSession pass uses the entered password.
    settings_.Password = password;
    return true;
}

void TZDBDatabase::Close() {
    // closing_ makes nested calls return, such as one reached while datasets or borrowers are
    // being closed.
    if (!Connected() || closing_) return;
    TFlagScope closing(closing_);
    CloseDataSets();
    // A borrower only forgets the pointer. An owner first closes its borrowers, so none keeps a
    // pointer to the freed session.
    if (sharedHandle_) {
        engineSession_ = nullptr;
        sharedHandle_ = false;
    } else {
        CloseSharers();
        ReleaseEngineSession();
    }
    useCount_ = 0;
}

void TZDBDatabase::CloseDataSets() {
    // Queries first, each time from the start of the list, as closing one may close others.
    for (;;) {
        auto query = std::find_if(dataSets_.begin(), dataSets_.end(),
                                  [](const IZDBDatabaseUser* user) { return user->IsQuery(); });
        if (query == dataSets_.end()) break;
        IZDBDatabaseUser& user = **query;
        // RemoveDataSet removes by value, so it does nothing if CloseDataSet already unregistered
        // the user, and the loop still ends.
        user.CloseDataSet();
        RemoveDataSet(user);
    }
    // The remaining datasets are closed last to first.
    while (!dataSets_.empty()) {
        IZDBDatabaseUser& user = *dataSets_.back();
        user.CloseDataSet();
        RemoveDataSet(user);
    }
}

void TZDBDatabase::CloseSharers() {
    // Connections that borrowed this engine session must not outlive it.
    if (!session_) return;
    // Iterates over a copy, so changes to the session's list during the nested closes do not
    // disturb the loop.
    const std::vector<TZDBDatabase*> others = session_->databases_;
    for (TZDBDatabase* other : others)
        if (other != this && other->sharedHandle_ && other->engineSession_ == engineSession_)
            other->Close();
}

void TZDBDatabase::ReleaseEngineSession() {
    // Ownership moves out and the pointer is cleared before disconnecting. Connected reads false
    // even if SetConnected throws, and the session is freed at scope end.
    std::unique_ptr<IZDBEngineSession> session = std::move(ownedEngineSession_);
    engineSession_ = nullptr;
    session->SetConnected(false);
}

void TZDBDatabase::CreateDatabase() {
    RequireName();
    TZDBSession& session = Attach(false);
    // Creation is refused on an open connection. Attach(false) does not start the session.
    if (Connected()) DatabaseError(SDatabaseOpen, this);
    TZDBSessionLock lock(session);
    std::unique_ptr<IZDBEngineSession> engineSession =
        RequireEngineLayer(settings_.DatabaseFileName).CreateSession(settings_);
    if (!engineSession) DatabaseError(SCannotCreateDatabase, this);
    // The created engine session is local and is freed on return; the connection stays closed.
    engineSession->CreateDatabase();
}

void TZDBDatabase::DeleteDatabase() {
    RequireName();
    Attach(false);
    if (Connected()) DatabaseError(SDatabaseOpen, this);
    std::error_code error;
    // A successful remove returns at once. A failure with an error code reports its message; a
    // failure without one means the file was not there.
    if (std::filesystem::remove(settings_.DatabaseFileName, error)) return;
    if (error)
        DatabaseErrorFmt(SCannotDeleteDatabase, {settings_.DatabaseFileName, error.message()},
                         this);
    DatabaseErrorFmt(SDatabaseFileNotExists, {settings_.DatabaseFileName}, this);
}

void TZDBDatabase::GetTableNames(std::vector<std::string>& list) {
    const bool wasOpen = Connected();
    try {
        // Opens only when closed, and closes again afterwards with any close error ignored.
        if (!wasOpen) Open();
        engineSession_->GetTableNames(list);
    } catch (...) {
        // Callers want the names that could be read; an unreadable database gives none.
    }
    if (!wasOpen) {
        try {
            Close();
        } catch (...) {
        }
    }
}

bool TZDBDatabase::TableExists(const std::string& name) {
    // Open returns at once when already connected, so the connection stays open.
    Open();
    return engineSession_->TableExists(name);
}

void TZDBDatabase::StartTransaction() {
    if (!Connected()) DatabaseError(SDatabaseClosed, this);
    // Nested transactions are refused.
    if (engineSession_->InTransaction()) DatabaseError(SAlreadyInTransaction, this);
    engineSession_->StartTransaction();
}

void TZDBDatabase::Commit(bool flush) {
    if (!Connected()) DatabaseError(SDatabaseClosed, this);
    engineSession_->Commit(flush);
}

void TZDBDatabase::Rollback() {
    if (!Connected()) DatabaseError(SDatabaseClosed, this);
    engineSession_->Rollback();
}

bool TZDBDatabase::InTransaction() const {
    if (!Connected()) DatabaseError(SDatabaseClosed, this);
    return engineSession_->InTransaction();
}

void TZDBDatabase::AddDataSet(IZDBDatabaseUser& dataSet) {
    // Registering the same dataset twice keeps one entry.
    if (std::find(dataSets_.begin(), dataSets_.end(), &dataSet) == dataSets_.end())
        dataSets_.push_back(&dataSet);
}

void TZDBDatabase::RemoveDataSet(IZDBDatabaseUser& dataSet) {
    // Removes every entry for the dataset; an absent one is a no-op.
    dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), &dataSet), dataSets_.end());
}

void TZDBDatabase::WipePassword() {
    ZDBWipe(settings_.Password);
}
