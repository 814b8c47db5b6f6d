#pragma once
// TZDBSystemDirectory: the database's table of contents, a transacted internal file (page type
// 4) that always starts at page 2. Its content is a sequence of 5-byte entries:
//
//   0 1  kind: 1 = table list file, 2 = active-sessions file
//   1 4  start page of that file (int32)
//
// Read and written whole under the system session -2; the caller holds the database's critical
// section and commits the system session.
#include "engine/storage/InternalDBTransactedAccessFile.h"

#include <cstdint>
#include <vector>

class TZDBPageManager;

enum TZDBSystemFileKind : uint8_t {
    sfkTableList = 1,
    sfkActiveSessions = 2,
};

class TZDBSystemDirectory {
public:
    static constexpr int32_t StartPage = 2;
    static constexpr int32_t EntrySize = 5;

    struct TEntry {
        uint8_t Kind;
        int32_t StartPage;
    };

    explicit TZDBSystemDirectory(TZDBPageManager& pageManager);

    // The first file of a new database: "Error Creating SystemDirectory. SystemDirectoryPageNo=%d.
    // Real PageNo=%d." (30392) when it does not land on page 2.
    void Create();
    // Reads the entries: "Invalid system directory size. FileSize=%d" (30456) when the content
    // is not whole entries.
    void Open();
    void Save();
    void Add(uint8_t kind, int32_t startPage);
    // The start page of the first file of that kind, or -1.
    int32_t Find(uint8_t kind) const;
    const std::vector<TEntry>& Entries() const { return entries_; }

private:
    TZDBInternalDBTransactedAccessFile file_;
    std::vector<TEntry> entries_;
};
