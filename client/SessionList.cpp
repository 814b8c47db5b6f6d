/*
 * Keeps every session of the process in a vector guarded by listLock_ and owns the default session
 * made in the constructor. It also hands out numbers for automatic session names from a vector of
 * taken flags, under the same lock. A lookup by name returns the default session for an empty name
 * and otherwise scans the list; sessions join and leave it through Add and Remove.
 */
#include "client/SessionList.h"

#include "client/ClientConsts.h"
#include "client/NameCompare.h"
#include "client/Session.h"
#include "engine/base/ZDBException.h"

#include <algorithm>

using namespace ZDBClientConsts;

TZDBSessionList::TZDBSessionList() {
    default_ = new TZDBSession(nullptr, *this, true);
}

TZDBSessionList::~TZDBSessionList() {
    // Last created first, so the default session, which the others start, goes last.
    for (;;) {
        TZDBSession* session;
        {
            // The lock is released before delete because the removal that follows takes listLock_
            // again, and std::mutex is not recursive.
            std::lock_guard guard(listLock_);
            if (sessions_.empty()) break;
            session = sessions_.back();
        }
        delete session; // leaves the list in its destructor
    }
}

TZDBSession* TZDBSessionList::FindSession(std::string_view name) const {
    // Needs no lock: default_ is set once, in the constructor.
    if (name.empty()) return default_;
    std::lock_guard guard(listLock_);
    for (TZDBSession* session : sessions_)
        if (SameName(session->SessionName(), name)) return session;
    return nullptr;
}

TZDBSession& TZDBSessionList::GetSession(std::string_view name) const {
    TZDBSession* session = FindSession(name);
    if (!session) throw EZDBException(ZDBInvalidSessionName, SInvalidSessionName, {name});
    return *session;
}

int TZDBSessionList::Count() const {
    std::lock_guard guard(listLock_);
    return static_cast<int>(sessions_.size());
}

TZDBSession* TZDBSessionList::Sessions(int index) const {
    std::lock_guard guard(listLock_);
    // at throws std::out_of_range past the end; a negative index converts to a huge size_t and
    // throws as well.
    return sessions_.at(static_cast<size_t>(index));
}

void TZDBSessionList::Add(TZDBSession* session) {
    std::lock_guard guard(listLock_);
    sessions_.push_back(session);
}

void TZDBSessionList::Remove(TZDBSession* session) {
    std::lock_guard guard(listLock_);
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}

int TZDBSessionList::TakeAutoNumber() {
    std::lock_guard guard(listLock_);
    // Reuses the lowest freed number: with flags {true, false, true} it returns 1; with {true,
    // true} it appends a flag and returns 2.
    auto free = std::find(autoNumbers_.begin(), autoNumbers_.end(), false);
    if (free != autoNumbers_.end()) {
        *free = true;
        return static_cast<int>(free - autoNumbers_.begin());
    }
    autoNumbers_.push_back(true);
    return static_cast<int>(autoNumbers_.size()) - 1;
}

void TZDBSessionList::FreeAutoNumber(int number) {
    std::lock_guard guard(listLock_);
    // A number outside the range handed out so far is ignored.
    if (number >= 0 && static_cast<size_t>(number) < autoNumbers_.size())
        autoNumbers_[static_cast<size_t>(number)] = false;
}
