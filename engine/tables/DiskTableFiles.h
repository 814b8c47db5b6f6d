#pragma once
// TZDBDiskTableFiles: the three internal files of one disk table, known by their start pages in
// the table's entry of the table list:
// - the lock file (page type 7), whose bytes carry the table and record locks of the sessions;
// - the metadata file (page type 8), a transacted file written whole, compressed with ZLIB at
//   mode 1: the field, index and constraint lists, then the root pages of the record page
//   index and of the BLOB page index (4 bytes each, -1 without BLOB fields);
// - the state file (page type 9), a transacted file written whole, uncompressed: the
//   autoincrement values, the change counter and the record count.
// This class moves the files' bytes; the table data decides what they hold.
//
// Contract: no lock of its own (the caller holds the database's critical section); new files
// and deleted files reach the database with the commit of the session that made them (the
// lock file always under the system session).
#include "engine/storage/InternalDBTransactedAccessFile.h"

#include <cstdint>
#include <memory>
#include <vector>

class TZDBDiskPageManager;
class TZDBTableLocksFile;
struct TZDBTableListEntry;

class TZDBDiskTableFiles {
public:
    explicit TZDBDiskTableFiles(TZDBDiskPageManager& pages);
    ~TZDBDiskTableFiles();
    TZDBDiskTableFiles(const TZDBDiskTableFiles&) = delete;
    TZDBDiskTableFiles& operator=(const TZDBDiskTableFiles&) = delete;

    // New files for a table of a database with `connections` slots, under the system session.
    void Create(int32_t connections);
    void Open(const TZDBTableListEntry& entry);
    void Close();
    // Removes every page of the three files at the system session's commit; closed afterwards.
    void Delete();
    bool IsOpen() const { return metaData_.IsOpen(); }

    int32_t MetaDataStart() const { return metaData_.StartPage(); }
    int32_t StateStart() const { return state_.StartPage(); }
    int32_t LockFileStart() const;
    // "Nil pointer occured" (10483) while the lock file is not open.
    TZDBTableLocksFile& Locks() const;

    std::vector<uint8_t> ReadMetaData(int32_t session);
    void WriteMetaData(int32_t session, const std::vector<uint8_t>& content);
    std::vector<uint8_t> ReadState(int32_t session);
    void WriteState(int32_t session, const std::vector<uint8_t>& content);

private:
    TZDBDiskPageManager& pages_;
    TZDBInternalDBTransactedAccessFile metaData_;
    TZDBInternalDBTransactedAccessFile state_;
    std::unique_ptr<TZDBTableLocksFile> locks_;
};
