#pragma once
// The reference side's plumbing shared by the benchmarks: opening SQLite at the durability our
// engine commits with, and running statements that must not fail (a failure ends the program).
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace bench {

// journal_mode=DELETE and synchronous=FULL (a commit is durable, as ours), 4 KiB pages, no cache
// spill before commit and an exclusive lock (ours in single-user mode takes no lock per
// operation either), with a page cache of cachePages.
sqlite3* OpenSqlite(const std::string& path, int32_t cachePages);

void SqliteExec(sqlite3* db, const std::string& sql);
sqlite3_stmt* SqlitePrepare(sqlite3* db, const std::string& sql);

} // namespace bench
