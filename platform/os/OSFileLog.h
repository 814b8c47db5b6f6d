#pragma once
// A record of every change this process makes to files through TOSFile and the whole-file
// services: each write with its bytes, size change, flush, creation, deletion and folder sync, in
// the order they were made; and a way to make any of them fail. Off unless a test turns it on
// (OSSetFileLog); tests replay it onto copies of the files as a power loss at each point would
// leave them.
#include <cstdint>
#include <string>
#include <vector>

struct TOSFileOperation {
    enum class TKind { Write, SetSize, Flush, Create, Delete, SyncFolder };
    TKind Kind;
    std::string Path;          // the file, or the folder for SyncFolder
    int64_t Position = 0;      // Write: where; SetSize: the new size
    std::vector<uint8_t> Data; // Write: the bytes
};

class TOSFileLog {
public:
    virtual void Record(TOSFileOperation operation) = 0;
    // Asked before each write, size change and flush: a nonzero system error number makes it
    // fail with that error instead (tests inject failures so).
    virtual int Refuse(TOSFileOperation::TKind kind, const std::string& path) {
        (void)kind;
        (void)path;
        return 0;
    }

protected:
    ~TOSFileLog() = default;
};

// Null turns logging off. Not for use while other threads do file work.
void OSSetFileLog(TOSFileLog* log);
TOSFileLog* OSFileLogInUse();
