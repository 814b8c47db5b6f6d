/*
 * Walks the table's record page index and checks each listed page: it must be readable, have the
 * record page type and the table's owner id, and hold as many used slots as the index lists for
 * it. Each used slot's record goes to TZdbBlobsCheck, and its page and slot go to
 * TZdbIndexEntriesCheck. Only after the whole walk are the BLOB pages and problems merged and
 * every index checked against the collected records, and then the sum of listed counts is compared
 * with the state file's count. If the index walk itself fails, the report returns early with
 * Complete false and without BLOB or index results.
 */
#include "tools/zdb/ZdbRecordsCheck.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/PageGuard.h"
#include "engine/tables/BTreeRecordPageIndex.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDefs.h"
#include "engine/tables/SmallRecordPage.h"
#include "platform/text/Format.h"
#include "tools/zdb/ZdbBlobsCheck.h"
#include "tools/zdb/ZdbIndexEntriesCheck.h"

namespace {

constexpr int32_t SystemSession = TZDBPageManager::SystemSession;

} // namespace

TZdbRecordsReport ZdbCheckTableRecords(TZDBPageManager& pages, const std::string& table,
                                       int32_t objectID, int32_t recordPageIndexRoot,
                                       const TZDBFieldDefs& fields, const TZDBIndexDefs& indexes,
                                       std::optional<int64_t> recordCount) {
    TZdbRecordsReport report;
    const std::string structure = "table '" + table + "' record page";
    auto problem = [&](int32_t pageNo, const std::string& text) {
        report.Problems.push_back("page " + std::to_string(pageNo) + " (" + structure +
                                  "): " + text);
    };
    const int32_t recordSize = fields.RecordSize();
    // The slot count comes from the page's data area and the record size. The same count is given
    // to the index and the entries check, so slot numbers agree everywhere.
    const int32_t slots =
        TZDBSmallRecordPage::RecordsPerPage(pages.PageSize() - pages.HeaderSize(), recordSize);
    TZDBBTreeRecordPageIndex index(pages);
    index.SetRootPageNo(recordPageIndexRoot);
    index.SlotsPerPage = slots;
    int64_t listed = 0;
    TZdbBlobsCheck blobs(pages, table, fields);
    TZdbIndexEntriesCheck entries(pages, table, fields, slots);
    try {
        TZDBKeyPath path;
        for (bool ok = index.First(SystemSession, path); ok; ok = index.Next(SystemSession, path)) {
            const TZDBPageIndexEntry entry = index.Entry(SystemSession, path);
            // The counts the index lists are summed even for pages that prove unreadable, so the
            // final check compares the index against the state file, not against the pages.
            listed += entry.Value;
            // The page is claimed before it is read, so unreadable or mistyped pages still count
            // as the table's.
            report.Pages.emplace_back(entry.PageNo, structure);
            TZDBPageGuard page;
            try {
                page = TZDBPageGuard::Get(pages, SystemSession, entry.PageNo, false, ptAny);
            } catch (const EZDBException& e) {
                // An unreadable page is reported and skipped, and the walk goes on with the next
                // listed page.
                problem(entry.PageNo, e.Message());
                continue;
            }
            const TZDBPageHeader header = page->PageHeader();
            if (header.PageType() != ptTableRecord) {
                problem(entry.PageNo, Format("page type %d, expected 10", {header.PageType()}));
                // On a page of another type the slot layout cannot be relied on, so its records
                // are not read.
                continue;
            }
            // A wrong owner and a wrong count are reported, but the page's records are still
            // checked.
            if (header.OwnerObjectId() != objectID)
                problem(entry.PageNo, Format("owned by object %d, not by the table (%d)",
                                             {header.OwnerObjectId(), objectID}));
            const TZDBSmallRecordPage records(page->Data(), page->DataSize(), slots, recordSize);
            const int32_t used = records.UsedCount();
            if (used != entry.Value)
                problem(entry.PageNo, Format("%d records, but the record page index lists %d",
                                             {used, entry.Value}));
            for (int32_t slot = records.FirstUsed(); slot >= 0; slot = records.NextUsed(slot)) {
                blobs.CheckRecord(entry.PageNo, slot, records.Record(slot));
                entries.AddLiveRecord({entry.PageNo, static_cast<uint16_t>(slot)});
            }
        }
    } catch (const EZDBException& e) {
        problem(recordPageIndexRoot, "the record page index cannot be walked: " + e.Message());
        report.Complete = false;
        return report;
    }
    report.Pages.insert(report.Pages.end(), blobs.Pages.begin(), blobs.Pages.end());
    report.Problems.insert(report.Problems.end(), blobs.Problems.begin(), blobs.Problems.end());
    // Indexes are checked only now, after every live record has been added.
    for (int32_t i = 0; i < indexes.Count(); ++i)
        entries.CheckIndex(indexes.GetIndexDef(i));
    report.Problems.insert(report.Problems.end(), entries.Problems.begin(), entries.Problems.end());
    // The count check runs only when the state file's count could be read.
    if (recordCount && *recordCount != listed)
        problem(recordPageIndexRoot,
                Format("the record page index lists %d records, the state file counts %d",
                       {listed, *recordCount}));
    return report;
}
