#pragma once
// TZDBSessionList: every session of the process, the numbers taken by automatic session names,
// and the process-wide lock that sessions enter through TZDBSession::Lock. Created by TZDBEngine
// together with the default session "Default" (the first session); frees the sessions that are
// left, last created first, when it goes.
//
// Thread-safe: the list and the name numbers are guarded for each access; opening, creating and
// name checks run under the process-wide lock.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TZDBSession;

class TZDBSessionList {
public:
    TZDBSessionList();
    ~TZDBSessionList();
    TZDBSessionList(const TZDBSessionList&) = delete;
    TZDBSessionList& operator=(const TZDBSessionList&) = delete;

    // Empty name: the default session; otherwise the first session whose SessionName equals
    // the name regardless of case; null when there is none.
    TZDBSession* FindSession(std::string_view name) const;
    // As FindSession; a missing session raises EZDBException 20002 "Invalid session name '%s'".
    TZDBSession& GetSession(std::string_view name) const;
    TZDBSession& DefaultSession() const { return *default_; }

    int Count() const;
    TZDBSession* Sessions(int index) const;

private:
    friend class TZDBSession;
    friend class TZDBDatabase;
    void Add(TZDBSession* session);
    void Remove(TZDBSession* session);
    // The lowest free number for an automatic session name, and its release.
    int TakeAutoNumber();
    void FreeAutoNumber(int number);
    std::recursive_mutex& ProcessLock() { return processLock_; }

    mutable std::mutex listLock_;
    std::vector<TZDBSession*> sessions_;
    std::vector<bool> autoNumbers_;
    std::recursive_mutex processLock_;
    TZDBSession* default_ = nullptr;
};
