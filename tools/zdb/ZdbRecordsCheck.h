#pragma once
// The record part of "zdb check" for one table: every page the record page index lists must be
// a record page (type 10) owned by the table, holding as many records as the index says, and the
// listed counts must add up to the record count of the table's state file. The BLOB values of
// every record are checked too (ZdbBlobsCheck.h), and so are the entries of every index against
// the records (ZdbIndexEntriesCheck.h).
//
// The check command calls ZdbCheckTableRecords once it has read the table's metadata and state;
// it claims the returned record pages for the table (so that the free-space check accounts for
// them) and prints the problems.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TZDBFieldDefs;
class TZDBIndexDefs;
class TZDBPageManager;

struct TZdbRecordsReport {
    std::vector<std::pair<int32_t, std::string>> Pages;
    std::vector<std::string> Problems;
    bool Complete = true;
};

// recordCount: the state file's count, when it could be read.
TZdbRecordsReport ZdbCheckTableRecords(TZDBPageManager& pages, const std::string& table,
                                       int32_t objectID, int32_t recordPageIndexRoot,
                                       const TZDBFieldDefs& fields, const TZDBIndexDefs& indexes,
                                       std::optional<int64_t> recordCount);
