/*
 * Implements sessions. Each registers with a session list on construction and leaves it on
 * destruction, keeps its connections in creation order, and starts and stops under the list's
 * process-wide recursive lock. Starting a non-default session also activates the list's default
 * session. An automatic session name joins the component name with a number taken from the list,
 * then is pushed to the connections on the same owner. OpenDatabase and CloseDatabase keep a use
 * count per connection that decides when a connection is closed or a temporary one freed.
 */
#include "client/Session.h"

#include "client/ClientConsts.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/NameCompare.h"
#include "client/SessionList.h"
#include "platform/component/DatabaseError.h"
#include "platform/text/Format.h"

#include <algorithm>
#include <memory>

using namespace ZDBClientConsts;

TZDBSession::TZDBSession(TComponent* owner) : TZDBSession(owner, TZDBEngine::Sessions(), false) {}

TZDBSession::TZDBSession(TComponent* owner, TZDBSessionList& list, bool isDefault)
    : TComponent(owner), list_(list), isDefault_(isDefault) {
    // A sibling session with AutoSessionName on reports SAutoSessionActive, since an owner with an
    // auto-named session takes no other session.
    if (owner) {
        for (int i = 0; i < owner->ComponentCount(); ++i) {
            auto* other = dynamic_cast<TZDBSession*>(owner->Components(i));
            if (other && other != this && other->AutoSessionName())
                DatabaseErrorFmt(SAutoSessionActive, {other->Name()});
        }
    }
    if (isDefault_) sessionName_ = "Default";
    list_.Add(this);
}

TZDBSession::~TZDBSession() {
    Destroying();
    try {
        if (active_) {
            TZDBSessionLock lock(*this);
            Stop();
        }
    } catch (...) {
        // A destructor cannot report; the connections are let go below all the same.
    }
    // Temporary connections are this session's own; the others outlive it, detached.
    while (!databases_.empty()) {
        // The loop pops only non-temporary entries, so a temporary connection must leave
        // databases_ when deleted or the loop would not advance.
        TZDBDatabase* database = databases_.back();
        if (database->Temporary()) {
            delete database;
        } else {
            databases_.pop_back();
            // Clearing session_ detaches the surviving connection so it no longer refers to this
            // session.
            database->session_ = nullptr;
        }
    }
    FreeAutoNumber();
    list_.Remove(this);
}

void TZDBSession::SetActive(bool active) {
    // While loading, the wanted state is only remembered; Loaded applies it once the names are
    // set.
    if (IsLoading()) {
        activeOnLoaded_ = active;
        return;
    }
    if (active) {
        TZDBSessionLock lock(*this); // the first Lock starts the session
        // The lock may already have started the session, so Start runs only if it has not.
        if (!active_) Start();
    } else if (active_) {
        TZDBSessionLock lock(*this);
        Stop();
    }
}

void TZDBSession::Start() {
    // OnStartup runs before the name check, so a handler can still set SessionName.
    if (OnStartup) OnStartup(this);
    if (sessionName_.empty()) DatabaseError(SSessionNameMissing, this);
    // Activating the default session first means any non-default session starts with the default
    // one running.
    if (!isDefault_) list_.DefaultSession().SetActive(true);
    active_ = true;
}

void TZDBSession::Stop() {
    // Walks backwards so that connections leaving the list do not shift entries not yet visited;
    // the bound check covers several leaving at once.
    for (size_t i = databases_.size(); i-- > 0;) {
        if (i >= databases_.size()) continue; // closing one freed others
        TZDBDatabase* database = databases_[i];
        if (database->Temporary())
            delete database;
        else
            database->Close();
    }
    active_ = false;
}

void TZDBSession::SetSessionName(const std::string& name) {
    // A user call is refused while the name is automatic; ApplyAutoSessionName sets autoNaming_ to
    // get past this.
    if (autoSessionName_ && !autoNaming_) DatabaseError(SAutoSessionExclusive, this);
    if (active_) DatabaseError(SSessionActive, this);
    CheckSessionName(name);
    sessionName_ = name;
}

void TZDBSession::CheckSessionName(const std::string& name) const {
    if (name.empty()) return;
    std::lock_guard guard(list_.ProcessLock());
    const TZDBSession* other = list_.FindSession(name);
    // Finding this same session is allowed, so setting its own name again passes.
    if (other && other != this) DatabaseErrorFmt(SDuplicateSessionName, {name}, this);
}

void TZDBSession::SetAutoSessionName(bool on) {
    if (on == autoSessionName_) return;
    if (IsLoading()) { // the name is given when loading ends
        autoSessionName_ = on;
        return;
    }
    if (!on) {
        autoSessionName_ = false;
        FreeAutoNumber();
        return;
    }
    if (active_) DatabaseError(SSessionActive, this);
    if (Owner()) {
        for (int i = 0; i < Owner()->ComponentCount(); ++i) {
            // Automatic naming needs this session to be the only session on its owner.
            TComponent* sibling = Owner()->Components(i);
            if (sibling != this && dynamic_cast<TZDBSession*>(sibling))
                DatabaseError(SAutoSessionExists, this);
        }
    }
    autoSessionName_ = true;
    try {
        ApplyAutoSessionName();
    } catch (...) {
        // On failure the flag and the taken number are given back, so a failed switch leaves no
        // number in use.
        autoSessionName_ = false;
        FreeAutoNumber();
        throw;
    }
}

void TZDBSession::ApplyAutoSessionName() {
    // The number is taken once and kept across renames; the name shows it plus one, so number 0
    // and component name "S" give "S_1".
    if (autoNumber_ < 0) autoNumber_ = list_.TakeAutoNumber();
    const std::string name = Format("%s_%d", {Name(), autoNumber_ + 1});
    autoNaming_ = true;
    try {
        SetSessionName(name);
    } catch (...) {
        autoNaming_ = false;
        throw;
    }
    autoNaming_ = false;
    if (!Owner()) return;
    for (int i = 0; i < Owner()->ComponentCount(); ++i) {
        // Connections on the same owner follow the new name; those already matching it are left
        // alone.
        auto* database = dynamic_cast<TZDBDatabase*>(Owner()->Components(i));
        if (database && !SameName(database->SessionName(), name)) database->SetSessionName(name);
    }
}

void TZDBSession::FreeAutoNumber() {
    if (autoNumber_ < 0) return;
    list_.FreeAutoNumber(autoNumber_);
    autoNumber_ = -1;
}

void TZDBSession::SetName(const std::string& name) {
    TComponent::SetName(name);
    // During loading the name is applied once, in Loaded.
    if (autoSessionName_ && !IsLoading()) ApplyAutoSessionName();
}

void TZDBSession::Loaded() {
    if (autoSessionName_) ApplyAutoSessionName();
    if (activeOnLoaded_) {
        activeOnLoaded_ = false;
        SetActive(true);
    }
}

TZDBDatabase* TZDBSession::FindDatabase(std::string_view name) const {
    // Temporary connections match an empty name too; other unnamed connections never match.
    for (TZDBDatabase* database : databases_)
        if (SameName(database->DatabaseName(), name) &&
            (!database->DatabaseName().empty() || database->Temporary()))
            return database;
    return nullptr;
}

TZDBDatabase* TZDBSession::FindDatabase(std::string_view name, const TComponent* owner) const {
    for (TZDBDatabase* database : databases_)
        if (database->Owner() == owner && database->HandleShared() &&
            SameName(database->DatabaseName(), name))
            return database;
    return FindDatabase(name);
}

TZDBDatabase& TZDBSession::OpenDatabase(std::string_view name, TComponent* owner) {
    TZDBSessionLock lock(*this);
    TZDBDatabase* database = FindDatabase(name, owner);
    std::unique_ptr<TZDBDatabase> created;
    if (!database) {
        // The unique_ptr owns the new connection until Open succeeds, so an exception from Open
        // frees it; afterwards the session owns it.
        created.reset(new TZDBDatabase(this, this));
        created->temporary_ = true;
        created->settings_.DatabaseName = std::string(name);
        // A new connection takes the session's KeepConnections and opens silently, showing no
        // prompts.
        created->keepConnection_ = keepConnections_;
        created->silentMode_ = true;
        database = created.get();
    }
    database->Open();
    ++database->useCount_;
    created.release(); // owned by this session from now on
    return *database;
}

void TZDBSession::CloseDatabase(TZDBDatabase& database) {
    if (database.useCount_ > 0) --database.useCount_;
    // A connection with KeepConnection stays open even with no users.
    if (database.useCount_ > 0 || database.keepConnection_) return;
    // A temporary connection is not deleted while it is already being destroyed or closing, so no
    // delete starts from within its own destruction or close.
    if (!database.temporary_)
        database.Close();
    else if (!database.IsDestroying() && !database.closing_)
        delete &database;
}

void TZDBSession::Lock() {
    std::recursive_mutex& processLock = list_.ProcessLock();
    processLock.lock();
    // Only the first nested Lock starts the session; on failure the count and the mutex are undone
    // so the lock is not left held.
    if (++lockCount_ == 1 && !active_) {
        try {
            Start();
        } catch (...) {
            --lockCount_;
            processLock.unlock();
            throw;
        }
    }
}

void TZDBSession::Unlock() {
    // Each Unlock must pair with a Lock on the same thread, as the recursive mutex requires.
    --lockCount_;
    list_.ProcessLock().unlock();
}

void TZDBSession::AddDatabase(TZDBDatabase* database) {
    databases_.push_back(database);
}

void TZDBSession::RemoveDatabase(TZDBDatabase* database) {
    databases_.erase(std::remove(databases_.begin(), databases_.end(), database), databases_.end());
}
