/*
 * Parses a table's metadata, then runs the engine's tree check over each stored index, the record
 * page index and the BLOB page index, and gathers its pages and problems into one report. If the
 * metadata cannot be parsed, no tree is checked, and the report holds a single problem at the
 * metadata start page and is marked incomplete.
 */
#include "tools/zdb/ZdbBTreeCheck.h"

#include "engine/storage/PageManager.h"
#include "engine/tables/TableTreeCheck.h"
#include "tools/zdb/ZdbTableMetaData.h"

namespace {

std::string Line(int32_t pageNo, const std::string& structure, const std::string& text) {
    return "page " + std::to_string(pageNo) + " (" + structure + "): " + text;
}

} // namespace

TZdbBTreeReport ZdbCheckTableBTrees(TZDBPageManager& pages, const std::string& table,
                                    int32_t metadataStart, const std::vector<uint8_t>& metadata) {
    TZdbBTreeReport report;
    const std::string metadataFile = "table '" + table + "' metadata file";
    TZdbTableMetaData metaData;
    std::string problem;
    if (!ZdbReadTableMetaData(metadata, metaData, problem)) {
        report.Problems.push_back(Line(metadataStart, metadataFile, problem));
        report.Complete = false;
        return report;
    }

    // One check object gathers pages and problems over all three kinds of tree, read in the system
    // session.
    TZDBTableTreeCheck check(pages, TZDBPageManager::SystemSession, table);
    for (int32_t i = 0; i < metaData.Indexes.Count(); ++i)
        check.CheckIndex(metaData.Indexes.GetIndexDef(i), metaData.Fields);
    check.CheckRecordPageIndex(metaData.RecordPageIndexRoot);
    check.CheckBlobPageIndex(metaData.BlobPageIndexRoot);
    report.Pages = check.Pages();
    for (const TZDBTreeProblem& p : check.Problems())
        report.Problems.push_back(Line(p.PageNo, p.Structure, p.Message));
    // Complete comes only from the check, so problems alone do not clear it.
    report.Complete = check.Complete();
    return report;
}
