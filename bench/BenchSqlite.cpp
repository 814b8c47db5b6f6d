/*
 * Wraps the SQLite calls the benchmarks make, so that a failure prints the failing step and
 * SQLite's message to stderr and exits with status 1. Callers never check the results.
 */
#include "BenchSqlite.h"

#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

[[noreturn]] void Stop(const std::string& what, const char* message) {
    // A null message prints as "?".
    std::fprintf(stderr, "SQLite: %s: %s\n", what.c_str(), message ? message : "?");
    std::exit(1);
}

} // namespace

sqlite3* OpenSqlite(const std::string& path, int32_t cachePages) {
    sqlite3* db = nullptr;
    // sqlite3_open usually returns a handle even when it fails, so sqlite3_errmsg(db) can report
    // why.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Stop("open " + path, sqlite3_errmsg(db));
    // page_size takes effect on a new file only before its first table is created, so it comes
    // first.
    SqliteExec(db, "PRAGMA page_size=4096");
    SqliteExec(db, "PRAGMA journal_mode=DELETE");
    SqliteExec(db, "PRAGMA synchronous=FULL");
    SqliteExec(db, "PRAGMA cache_spill=OFF");
    SqliteExec(db, "PRAGMA locking_mode=EXCLUSIVE");
    SqliteExec(db, "PRAGMA cache_size=" + std::to_string(cachePages));
    return db;
}

void SqliteExec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) Stop(sql, error);
}

sqlite3_stmt* SqlitePrepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        Stop("prepare " + sql, sqlite3_errmsg(db));
    return statement;
}

} // namespace bench
