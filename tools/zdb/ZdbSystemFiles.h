#pragma once
// TZdbSystemFiles: the system files of a database opened for reading by a zdb command: the
// system directory, the active-sessions file and the table list, loaded and never changed. No
// connection slot and no table lock is taken.
#include "engine/storage/ActiveSessionsFile.h"
#include "engine/storage/SystemDirectory.h"
#include "engine/storage/TableListFile.h"

class TZDBDiskPageManager;

class TZdbSystemFiles {
public:
    // Engine errors of damaged files pass on.
    explicit TZdbSystemFiles(TZDBDiskPageManager& pages);

    TZDBSystemDirectory Directory;
    TZDBActiveSessionsFile Sessions;
    TZDBTableListFile Tables;
};
