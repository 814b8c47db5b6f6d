#include "tools/zdb/ZdbOpen.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/RollbackJournal.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbPassword.h"

#include <chrono>
#include <exception>
#include <thread>

namespace {

constexpr int32_t IncorrectPassword = 30445;

// Refusals that end when the other process lets go: the file held in a mode this opening cannot
// share, DatabaseLock held too long, tables locked.
bool HeldElsewhere(const EZDBException& e) {
    return e.NativeError() == 30364 || e.NativeError() == 20230 || e.NativeError() == 20210;
}

void Open(TZDBDiskPageManager& pages, const std::string& fileName, TZDBPassword& password) {
    // A journal left by a writer that died means the file holds half a commit: it is rolled back
    // first, as any opening that may write does (a live writer's journal is left alone).
    if (TZDBRollbackJournal::AnyDead(fileName)) {
        TZDBDiskPageManager recovery;
        bool multiUser = true, repairNeeded = false, readOnly = false;
        try {
            recovery.OpenDatabase(fileName, password, multiUser, false, repairNeeded, readOnly);
        } catch (const EZDBException& e) {
            // Held exclusively elsewhere, or not writable: the read-only opening reports the
            // state the file is in.
            if (e.NativeError() == IncorrectPassword) throw;
        }
    }
    bool multiUser = true, repairNeeded = false, readOnly = true;
    pages.OpenDatabase(fileName, password, multiUser, false, repairNeeded, readOnly);
}

} // namespace

TZdbOpenOptions& ZdbOpenOptions() {
    static TZdbOpenOptions options;
    return options;
}

void ZdbOpenWaiting(const std::function<void()>& open) {
    using TClock = std::chrono::steady_clock;
    const auto until =
        TClock::now() + std::chrono::duration_cast<TClock::duration>(
                            std::chrono::duration<double>(ZdbOpenOptions().WaitSeconds));
    for (;;) {
        try {
            open();
            return;
        } catch (const EZDBException& e) {
            if (!HeldElsewhere(e) || TClock::now() >= until) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void ZdbOpenForReading(TZDBDiskPageManager& pages, const std::string& fileName,
                       bool passwordFromStdin) {
    TZDBPassword password = passwordFromStdin ? ZdbPasswordFromStdin(0) : TZDBPassword();
    std::exception_ptr incorrectPassword;
    try {
        ZdbOpenWaiting([&] { Open(pages, fileName, password); });
        return;
    } catch (const EZDBException& e) {
        if (passwordFromStdin || e.NativeError() != IncorrectPassword) throw;
        incorrectPassword = std::current_exception();
    }
    // The file is encrypted and no password was given: ask for one, or report the engine's
    // error when there is no terminal to ask on.
    try {
        password = ZdbPasswordFromTerminal("Password for " + fileName + ": ", 0);
    } catch (const EZdbError&) {
        std::rethrow_exception(incorrectPassword);
    }
    ZdbOpenWaiting([&] { Open(pages, fileName, password); });
}
