// zdb tables FILE [--password-stdin]: the tables of a database with the record count each
// table's state file holds, one "name<TAB>count" a line in table-list order.
#include "engine/base/Bytes.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/InternalDBTransactedAccessFile.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbOpen.h"
#include "tools/zdb/ZdbSystemFiles.h"
#include "tools/zdb/ZdbTableMetaData.h"

#include <iostream>

namespace {

// The count the table's state file holds (its low 32 bits).
int64_t StoredRecordCount(TZDBDiskPageManager& pages, const TZDBTableListEntry& entry) {
    TZDBInternalDBTransactedAccessFile state(pages, ptTableMostUpdated);
    state.Open(entry.MostUpdatedStart);
    const std::vector<uint8_t> content = state.ReadAll(TZDBPageManager::SystemSession, false);
    // The state starts with the number of fields whose autoincrement values it holds.
    const int32_t fieldCount = content.size() >= 4 ? zdb::LoadLE<int32_t>(content.data()) : -1;
    const std::optional<int64_t> count = ZdbStateRecordCount(content, fieldCount);
    if (!count) throw EZdbError("the state file of table '" + entry.Name + "' is damaged");
    return *count;
}

int RunTables(TZdbArguments& args) {
    const bool passwordFromStdin = args.Flag("--password-stdin");
    const std::string fileName = args.Operand("FILE");
    args.Finish();

    TZDBDiskPageManager pages;
    ZdbOpenForReading(pages, fileName, passwordFromStdin);
    const TZdbSystemFiles system(pages);
    for (const TZDBTableListEntry& entry : system.Tables.Entries())
        std::cout << entry.Name << '\t' << StoredRecordCount(pages, entry) << '\n';
    return 0;
}

const TZdbCommandRegistration Registration({
    "tables",
    "FILE [--password-stdin]",
    "list the tables with their record counts",
    RunTables,
});

} // namespace
