#pragma once
// TZDBBTreeRecordPageIndex: the record pages of a table with the number of records on each, in
// page order, which is the table's physical order. A page has room while it holds fewer records
// than it has slots.
#include "engine/tables/BTreePageIndex.h"

#include <vector>

class TZDBBTreeRecordPageIndex : public TZDBBTreePageIndex {
public:
    using TZDBBTreePageIndex::TZDBBTreePageIndex;

    bool HasRoom(uint16_t value, int32_t amount) const override;

    // Set by the record manager from the record layout.
    int32_t SlotsPerPage = 0;

    void AddRecords(int32_t session, int32_t pageNo, int32_t count) { Add(session, pageNo, count); }
    // The page's record count; 0 removes the page.
    void SetRecordCount(int32_t session, int32_t pageNo, int32_t count) {
        Remove(session, pageNo, 0, count);
    }
    // The first or last listed page; -1 when none.
    int32_t FirstPage(int32_t session);
    int32_t LastPage(int32_t session);
    // The listed page after (before) a page number, whether or not that page is listed; -1
    // when none.
    int32_t PageAfter(int32_t session, int32_t pageNo);
    int32_t PageBefore(int32_t session, int32_t pageNo);
    // The listed pages after a page number, at most `most`, in ascending order.
    void PagesAfter(int32_t session, int32_t pageNo, int32_t most, std::vector<int32_t>& pages);
    // The page holding the record at a 0-based position in physical order and the record's
    // place among that page's records: "Cannot set RecNo greater than RecordCount" (20113).
    void RecordAt(int32_t session, int64_t position, int32_t& pageNo, int32_t& offset);
    // 1-based position of a record given the records on its page before its slot.
    int64_t RecNoOf(int32_t session, int32_t pageNo, int32_t usedBefore);
    // "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d,
    // MostUpdated.RecordCount=%d" (20292) when the counts do not add up to the table's.
    void CheckRecordCount(int32_t session, int64_t recordCount);
};
