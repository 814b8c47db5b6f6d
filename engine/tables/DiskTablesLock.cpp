#include "engine/tables/DiskTablesLock.h"

#include "engine/storage/DiskDatabaseData.h"

TZDBDiskTablesLock::TZDBDiskTablesLock(TZDBDiskDatabaseData& database, bool alreadyHeld)
    : database_(database), held_(false) {
    if (alreadyHeld) return;
    database_.LockTables();
    held_ = true;
}

TZDBDiskTablesLock::~TZDBDiskTablesLock() {
    if (!held_) return;
    try {
        database_.UnlockTables();
    } catch (...) {
        // Only reached on an error path; that error is the one to report.
    }
}

void TZDBDiskTablesLock::Release() {
    if (!held_) return;
    held_ = false;
    database_.UnlockTables();
}
