#pragma once
// TZDBTableListFile: the list of a database's tables, a transacted internal file (page type 6)
// of 272-byte entries:
//
//     0 256  table name: length byte, then up to 255 characters in the database code page
//   256   4  table object id
//   260   4  start page of the table's metadata file
//   264   4  start page of the table's most-updated (state) file
//   268   4  start page of the table's lock file
//
// Names match regardless of ASCII letter case. Read and written whole under the system session
// -2; the caller holds the database's critical section, saves after every change and commits
// the system session.
#include "engine/storage/InternalDBTransactedAccessFile.h"

#include <cstdint>
#include <string>
#include <vector>

class TZDBPageManager;

struct TZDBTableListEntry {
    std::string Name; // UTF-8
    int32_t ObjectID = 0;
    int32_t MetaDataStart = -1;
    int32_t MostUpdatedStart = -1;
    int32_t LockFileStart = -1;
};

class TZDBTableListFile {
public:
    static constexpr int32_t EntrySize = 272;
    static constexpr size_t MaxNameLength = 255;

    explicit TZDBTableListFile(TZDBPageManager& pageManager);

    // A new, empty list; returns its start page.
    int32_t Create();
    // "Table list file already opened." (30393) when this object has a file.
    void Open(int32_t startPage);
    // Reads every entry: "Invalid table list size. FileSize=%d" (30456) when the content is not
    // whole entries.
    void Load();
    void Save();

    // "Cannot create table. Table '%s' already exists" (30395) for a name in the list; the name
    // is cut to 255 characters of the code page.
    void AddTable(const std::string& name, int32_t objectID, int32_t metaDataStart,
                  int32_t mostUpdatedStart, int32_t lockFileStart);
    // "Table '%s' not exists." (30396).
    TZDBTableListEntry FindTable(const std::string& name) const;
    bool TableExists(const std::string& name) const;
    // "Table '%s' not exists." (30405); later entries move up.
    void DeleteTable(const std::string& name);
    // "Table '%s' not exists." (30397).
    void RenameTable(const std::string& oldName, const std::string& newName);
    // Loads the list and gives every name in stored order.
    void GetTableNames(std::vector<std::string>& list);

    const std::vector<TZDBTableListEntry>& Entries() const { return entries_; }
    int32_t StartPage() const { return file_.StartPage(); }

private:
    // The entry's index, or -1.
    int FindIndex(const std::string& name) const;

    TZDBInternalDBTransactedAccessFile file_;
    std::vector<TZDBTableListEntry> entries_;
};
