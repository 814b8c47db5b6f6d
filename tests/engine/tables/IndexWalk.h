#pragma once
// The values of an integer field in the order of an index, read through a cursor of its own
// that the test makes like its other cursors (session, connection slot), as a cursor user
// would see them.
#include "RecordTestSupport.h"
#include "engine/tables/TableData.h"

#include <string>
#include <vector>

inline std::vector<int32_t> WalkIndex(TZDBTableData& table, TZDBTableCursor walker,
                                      const TTestFields& fields, int32_t indexID,
                                      const std::string& field = "cislo") {
    std::vector<uint8_t> record = fields.NewRecord();
    walker.Buffer = record.data();
    walker.IndexID = indexID;
    walker.BeforeFirst = true;
    walker.AfterLast = false;
    table.OpenForCursor(walker);
    std::vector<int32_t> values;
    while (table.GetRecord(walker, grmNext) == grrFound)
        values.push_back(fields.Integer(record, field));
    table.CloseForCursor(walker);
    return values;
}
