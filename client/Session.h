#pragma once
// TZDBSession: a named group of connections. Datasets and connections find their session by
// SessionName (empty: the default session "Default"), and datasets find their connection in it
// by DatabaseName.
//
// Connections register with a session on creation (end of its list) and leave it when freed. A
// session owns the temporary connections it creates for datasets that name no connection of
// their own (OpenDatabase) and frees them; connections placed on a window belong to the window.
//
// Use counts: a dataset that needs its connection calls OpenDatabase (opens it if needed, one
// more user) and CloseDatabase when done (one user less). When the last user goes and the
// connection's KeepConnection is false, a temporary connection is freed and any other closed,
// even if the application had opened it itself; the next OpenDatabase opens it again.
//
// Lock/Unlock enter the process-wide lock (re-entrant on one thread); the first Lock of a session
// starts it if it is not active. Opening, creating and name checks run under it.
#include "platform/component/Component.h"

#include <string>
#include <string_view>
#include <vector>

class TZDBDatabase;
class TZDBSessionList;

class TZDBSession : public TComponent {
public:
    explicit TZDBSession(TComponent* owner);
    ~TZDBSession() override;

    bool Active() const { return active_; }
    void SetActive(bool active);
    bool AutoSessionName() const { return autoSessionName_; }
    void SetAutoSessionName(bool on);
    bool KeepConnections() const { return keepConnections_; }
    void SetKeepConnections(bool keep) { keepConnections_ = keep; }
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& name);
    TNotifyEvent OnStartup;

    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool IsDefault() const { return isDefault_; }

    // The first connection, in creation order, whose DatabaseName equals the name regardless of
    // case (connections with an empty name only when temporary).
    TZDBDatabase* FindDatabase(std::string_view name) const;
    // First a connection of that name on the given owner with HandleShared on, else as above.
    TZDBDatabase* FindDatabase(std::string_view name, const TComponent* owner) const;
    // Finds (or creates as a temporary connection owned by this session) the connection, opens
    // it and counts one more user. A connection created here is freed again if it fails to open.
    TZDBDatabase& OpenDatabase(std::string_view name, TComponent* owner);
    // One user less (never below 0); see the use counts above.
    void CloseDatabase(TZDBDatabase& database);

    int DatabaseCount() const { return static_cast<int>(databases_.size()); }
    TZDBDatabase* Databases(int index) const { return databases_.at(static_cast<size_t>(index)); }

    void Lock();
    void Unlock();

    // Renaming the component renames a session that takes its name from it.
    void SetName(const std::string& name) override;

protected:
    void Loaded() override;

private:
    friend class TZDBSessionList;
    friend class TZDBDatabase;
    TZDBSession(TComponent* owner, TZDBSessionList& list, bool isDefault);

    void Start();
    void Stop();
    void CheckSessionName(const std::string& name) const;
    void ApplySessionName(const std::string& name);
    void ApplyAutoSessionName();
    void FreeAutoNumber();
    void AddDatabase(TZDBDatabase* database);
    void RemoveDatabase(TZDBDatabase* database);

    TZDBSessionList& list_;
    bool active_ = false;
    bool autoSessionName_ = false;
    bool keepConnections_ = true;
    std::string sessionName_;
    bool isDefault_;
    bool activeOnLoaded_ = false;
    bool autoNaming_ = false;
    int autoNumber_ = -1;
    int lockCount_ = 0;
    std::vector<TZDBDatabase*> databases_;
};

// Holds a session's Lock for a scope.
class TZDBSessionLock {
public:
    explicit TZDBSessionLock(TZDBSession& session) : session_(session) { session_.Lock(); }
    ~TZDBSessionLock() { session_.Unlock(); }
    TZDBSessionLock(const TZDBSessionLock&) = delete;
    TZDBSessionLock& operator=(const TZDBSessionLock&) = delete;

private:
    TZDBSession& session_;
};
