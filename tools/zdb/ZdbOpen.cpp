#include "tools/zdb/ZdbOpen.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/DiskPageManager.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbPassword.h"

#include <exception>

namespace {

constexpr int32_t IncorrectPassword = 30445;

void Open(TZDBDiskPageManager& pages, const std::string& fileName, TZDBPassword& password) {
    bool multiUser = true, repairNeeded = false, readOnly = true;
    pages.OpenDatabase(fileName, password, multiUser, false, repairNeeded, readOnly);
}

} // namespace

void ZdbOpenForReading(TZDBDiskPageManager& pages, const std::string& fileName,
                       bool passwordFromStdin) {
    TZDBPassword password = passwordFromStdin ? ZdbPasswordFromStdin(0) : TZDBPassword();
    std::exception_ptr incorrectPassword;
    try {
        Open(pages, fileName, password);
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
    Open(pages, fileName, password);
}
