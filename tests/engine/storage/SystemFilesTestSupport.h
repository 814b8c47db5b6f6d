#pragma once
// Shared by the tests of internal files, system files, locks and the disk database data: a
// database file made by the engine, sessions registered with a database data object of their
// own (as another process would have), and child processes that talk to the test through pipes.
#include "PageTestSupport.h"
#include "engine/storage/DatabaseTableLockManager.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/SessionRegistration.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

inline constexpr int32_t kDefaultSlots = 6;

// A new, empty database file made by the engine.
inline void CreateDatabaseFile(const std::string& path, int32_t maxConnections = kDefaultSlots,
                               const TZDBPassword& password = {}, int32_t pageSize = 4096) {
    TZDBDiskDatabaseData data(path, false, maxConnections, password, pageSize, 8);
    data.CreateDatabase();
}

// Lock waits short enough for tests: a lock that is not free now is not going to be.
inline void ShortenWaits(TZDBDiskDatabaseData& data) {
    data.Retry() = {3, 1};
    if (data.IsOpen()) {
        TZDBDatabaseTableLockManager::TWaits& waits = data.LockManager().Waits();
        waits.CommitWrite = {2, 2};
        waits.Edit = {2, 2};
        waits.Release = {3, 1};
    }
}

// One engine session registered with a database data object of its own.
class TDatabaseUser {
public:
    TDatabaseUser(const std::string& path, bool multiUser, bool exclusive = false,
                  const TZDBPassword& password = {}, bool readOnly = false)
        : data(path, readOnly, kDefaultSlots, password, 4096, 8) {
        ShortenWaits(data);
        registration.MultiUser = multiUser;
        registration.Exclusive = exclusive;
        data.RegisterSession(registration);
        ShortenWaits(data);
    }
    ~TDatabaseUser() {
        try {
            data.UnregisterSession(registration);
        } catch (...) {
        }
    }
    TDatabaseUser(const TDatabaseUser&) = delete;
    TDatabaseUser& operator=(const TDatabaseUser&) = delete;

    int32_t Slot() const { return registration.ConnectionSlot; }
    int32_t Session() const { return registration.SessionID; }

    TZDBDiskDatabaseData data;
    TZDBSessionRegistration registration;
};

// A child process running `body` with a pipe each way. The child must only use objects it makes
// itself: inherited file handles share their byte locks with the parent's.
class TChildProcess {
public:
    class TChannel {
    public:
        TChannel(int in, int out) : in_(in), out_(out) {}
        void Send(char c) const { (void)!::write(out_, &c, 1); }
        // '\0' when the other side has gone.
        char Receive() const {
            char c = 0;
            return ::read(in_, &c, 1) == 1 ? c : '\0';
        }

    private:
        int in_;
        int out_;
    };

    explicit TChildProcess(const std::function<int(const TChannel&)>& body) {
        int toChild[2];
        int toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            int code = 1;
            try {
                code = body(TChannel(toChild[0], toParent[1]));
            } catch (const EZDBException&) {
                code = 90;
            } catch (...) {
                code = 99;
            }
            ::_exit(code);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        channel_ = {toParent[0], toChild[1]};
        in_ = toParent[0];
        out_ = toChild[1];
    }
    ~TChildProcess() {
        Wait();
        ::close(in_);
        ::close(out_);
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    const TChannel& Channel() const { return channel_; }
    // The child's exit status, or 100 + the signal that ended it.
    int Wait() {
        if (pid_ > 0) {
            int status = 0;
            ::close(out_);
            out_ = -1;
            ::waitpid(pid_, &status, 0);
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
            pid_ = 0;
        }
        return status_;
    }

private:
    pid_t pid_ = 0;
    int in_ = -1;
    int out_ = -1;
    int status_ = -1;
    TChannel channel_{-1, -1};
};

// Runs `body` in a child process and returns its exit status.
inline int RunChild(const std::function<int()>& body) {
    TChildProcess child([&](const TChildProcess::TChannel&) { return body(); });
    return child.Wait();
}
