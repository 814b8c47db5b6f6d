#pragma once
// TZDBDiskTablesLock: holds the database's tables lock (creating, opening, deleting and renaming
// tables) for a scope. Release() gives it back and reports a failure to do so; the destructor
// gives it back on every other path, where the operation's own error is the one that counts.
class TZDBDiskDatabaseData;

class TZDBDiskTablesLock {
public:
    // With `alreadyHeld` (an operation of the table on itself) nothing is taken or released.
    // "Database tables are locked" (20210) when it cannot be had.
    TZDBDiskTablesLock(TZDBDiskDatabaseData& database, bool alreadyHeld);
    ~TZDBDiskTablesLock();
    TZDBDiskTablesLock(const TZDBDiskTablesLock&) = delete;
    TZDBDiskTablesLock& operator=(const TZDBDiskTablesLock&) = delete;

    // "Cannot unlock database tables" (20211).
    void Release();

private:
    TZDBDiskDatabaseData& database_;
    bool held_;
};
