/*
 * Tracks a table's record pages with their record counts in the shared page-index tree, with
 * SlotsPerPage as each page's capacity. It walks pages in key order (first, last, after, before)
 * and turns a 0-based record position into a page and offset by summing counts. RecNoOf does the
 * reverse. CheckRecordCount compares the total of the counts with the table's record count.
 */
#include "engine/tables/BTreeRecordPageIndex.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"

bool TZDBBTreeRecordPageIndex::HasRoom(uint16_t value, int32_t amount) const {
    // Done in 64 bits; example: 30 records plus 2 fits when SlotsPerPage is 32.
    return int64_t(value) + amount <= SlotsPerPage;
}

int32_t TZDBBTreeRecordPageIndex::FirstPage(int32_t session) {
    TZDBKeyPath path;
    return First(session, path) ? Entry(session, path).PageNo : -1;
}

int32_t TZDBBTreeRecordPageIndex::LastPage(int32_t session) {
    TZDBKeyPath path;
    return Last(session, path) ? Entry(session, path).PageNo : -1;
}

int32_t TZDBBTreeRecordPageIndex::PageAfter(int32_t session, int32_t pageNo) {
    uint8_t key[4];
    zdb::StoreLE(key, pageNo);
    TZDBKeyPath path;
    // Strictly greater: the page given is never returned, and -1 means it had no successor.
    return Tree(session).Search(soGreater, true, key, path) ? Entry(session, path).PageNo : -1;
}

void TZDBBTreeRecordPageIndex::PagesAfter(int32_t session, int32_t pageNo, int32_t most,
                                          std::vector<int32_t>& pages) {
    pages.clear();
    uint8_t key[4];
    zdb::StoreLE(key, pageNo);
    TZDBKeyPath path;
    TZDBBTree tree = Tree(session);
    uint8_t found[4];
    // The search and each step copy the entry's key into found, so no extra Entry read is needed;
    // most of 0 or less gives an empty list.
    for (bool ok = tree.Search(soGreater, true, key, path, found, nullptr);
         ok && static_cast<int32_t>(pages.size()) < most; ok = tree.Next(path, found))
        pages.push_back(zdb::LoadLE<int32_t>(found));
}

int32_t TZDBBTreeRecordPageIndex::PageBefore(int32_t session, int32_t pageNo) {
    uint8_t key[4];
    zdb::StoreLE(key, pageNo);
    TZDBKeyPath path;
    return Tree(session).Search(soLess, false, key, path) ? Entry(session, path).PageNo : -1;
}

void TZDBBTreeRecordPageIndex::RecordAt(int32_t session, int64_t position, int32_t& pageNo,
                                        int32_t& offset) {
    TZDBKeyPath path;
    int64_t before = 0;
    for (bool ok = position >= 0 && First(session, path); ok; ok = Next(session, path)) {
        const TZDBPageIndexEntry entry = Entry(session, path);
        // Example: counts 5 and 3 put position 6 on the second page at offset 1; a negative
        // position, or one at or past the total, raises 20113.
        if (before + entry.Value > position) {
            pageNo = entry.PageNo;
            offset = static_cast<int32_t>(position - before);
            return;
        }
        before += entry.Value;
    }
    throw EZDBException("Cannot set RecNo greater than RecordCount", 20113);
}

int64_t TZDBBTreeRecordPageIndex::RecNoOf(int32_t session, int32_t pageNo, int32_t usedBefore) {
    TZDBKeyPath path;
    int64_t before = 0;
    for (bool ok = First(session, path); ok; ok = Next(session, path)) {
        const TZDBPageIndexEntry entry = Entry(session, path);
        // The counts of entries before the first page numbered at least pageNo are summed;
        // example: pages 7 and 9 holding 5 and 3, pageNo 9 with usedBefore 2 gives 8.
        if (entry.PageNo >= pageNo) break;
        before += entry.Value;
    }
    return before + usedBefore + 1;
}

void TZDBBTreeRecordPageIndex::CheckRecordCount(int32_t session, int64_t recordCount) {
    const int64_t sum = ValueSum(session);
    if (sum != recordCount)
        throw EZDBException(20292,
                            "Invalid table RecordPageIndex or MostUpdated. "
                            "RecordPageIndex.RecordCount=%d, MostUpdated.RecordCount=%d",
                            {sum, recordCount});
}
