/*
 * Holds the process-wide file log pointer; null means logging is off.
 */
#include "platform/os/OSFileLog.h"

namespace {

TOSFileLog* currentLog = nullptr;

} // namespace

void OSSetFileLog(TOSFileLog* log) {
    currentLog = log;
}

TOSFileLog* OSFileLogInUse() {
    return currentLog;
}
