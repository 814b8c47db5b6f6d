#pragma once
// The set-up shared by the page benchmarks: a new database file of 4 KiB pages written by one
// session, and the commit that ends each timed write with the data on disk.
#include "engine/storage/DatabasePassword.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/PageGuard.h"
#include "engine/storage/PageType.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

constexpr uint16_t kPageSize = 4096;
constexpr int32_t kPageSession = 1;

// Creates a database file at path in pm (an older file there is removed first), extents of 8
// pages.
inline void CreatePageDatabase(TZDBDiskPageManager& pm, const std::string& path,
                               const TZDBPassword& password = TZDBPassword()) {
    std::filesystem::remove(path);
    pm.CreateDatabase(path, password, 8, kPageSize);
}

// Adds a table-record page in the session, filled by fill(data, size, pageNo); its number.
template <class TFill> int32_t AddPage(TZDBDiskPageManager& pm, TFill&& fill) {
    TZDBPageGuard page = TZDBPageGuard::Add(pm, kPageSession, ptTableRecord);
    fill(page->Data(), static_cast<size_t>(page->DataSize()), page->PageNo);
    return page->PageNo;
}

// Commits the session's pages and waits until the file's data is on disk.
inline void CommitToDisk(TZDBDiskPageManager& pm) {
    pm.ApplyChanges(kPageSession);
    pm.Front().File().FlushFileBuffers();
}

} // namespace bench
