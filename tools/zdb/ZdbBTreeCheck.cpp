#include "tools/zdb/ZdbBTreeCheck.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryStream.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/ConstraintDefs.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDefs.h"
#include "engine/tables/TableTreeCheck.h"

namespace {

std::string Line(int32_t pageNo, const std::string& structure, const std::string& text) {
    return "page " + std::to_string(pageNo) + " (" + structure + "): " + text;
}

} // namespace

TZdbBTreeReport ZdbCheckTableBTrees(TZDBPageManager& pages, const std::string& table,
                                    int32_t metadataStart, const std::vector<uint8_t>& metadata) {
    TZdbBTreeReport report;
    const std::string metadataFile = "table '" + table + "' metadata file";
    TZDBFieldDefs fields;
    TZDBIndexDefs indexes;
    int32_t roots[2] = {-1, -1};
    try {
        TZDBMemoryStream stream;
        stream.Write(metadata.data(), static_cast<int32_t>(metadata.size()));
        stream.SetPosition(0);
        fields.LoadFromStream(stream);
        fields.CalculateOffsets();
        indexes.LoadFromStream(stream);
        TZDBConstraintDefs constraints;
        constraints.LoadFromStream(stream);
        uint8_t bytes[8];
        if (stream.Read(bytes, sizeof bytes) != sizeof bytes) {
            report.Problems.push_back(
                Line(metadataStart, metadataFile, "ends before the page index roots"));
            report.Complete = false;
            return report;
        }
        roots[0] = zdb::LoadLE<int32_t>(bytes);
        roots[1] = zdb::LoadLE<int32_t>(bytes + 4);
    } catch (const EZDBException& e) {
        report.Problems.push_back(Line(metadataStart, metadataFile, e.Message()));
        report.Complete = false;
        return report;
    }

    TZDBTableTreeCheck check(pages, TZDBPageManager::SystemSession, table);
    for (int32_t i = 0; i < indexes.Count(); ++i)
        check.CheckIndex(indexes.GetIndexDef(i), fields);
    check.CheckRecordPageIndex(roots[0]);
    check.CheckBlobPageIndex(roots[1]);
    report.Pages = check.Pages();
    for (const TZDBTreeProblem& p : check.Problems())
        report.Problems.push_back(Line(p.PageNo, p.Structure, p.Message));
    report.Complete = check.Complete();
    return report;
}
