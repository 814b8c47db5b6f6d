// The record page index and the BLOB page index: values per page, room tests, the search for a
// page with room, positions in physical order.
#include "engine/tables/BTreeBlobPageIndex.h"
#include "engine/tables/BTreeRecordPageIndex.h"

#include "TablesTestSupport.h"

namespace {

// Every page index call in these tests runs under this one session number.
constexpr int32_t kSession = 1;

// Each test gets a fresh database of 512-byte pages and a record page index with an empty root.
class PageIndexTest : public testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<TTestDatabase>(512);
        records = std::make_unique<TZDBBTreeRecordPageIndex>(*db->pm);
        // The cap is set before the root is made. It bounds each page's value: 1 + 9 records on
        // page 44 fill it, and one more is refused.
        records->SlotsPerPage = 10;
        records->CreateRoot(kSession);
    }
    // First and Next move the path over the entries, which come out in page-number order whatever
    // order the pages were added in.
    std::vector<std::pair<int32_t, uint16_t>> Entries(TZDBBTreePageIndex& index) {
        std::vector<std::pair<int32_t, uint16_t>> entries;
        TZDBKeyPath path;
        for (bool ok = index.First(kSession, path); ok; ok = index.Next(kSession, path)) {
            const TZDBPageIndexEntry e = index.Entry(kSession, path);
            entries.push_back({e.PageNo, e.Value});
        }
        return entries;
    }

    std::unique_ptr<TTestDatabase> db;
    std::unique_ptr<TZDBBTreeRecordPageIndex> records;
};

TEST_F(PageIndexTest, ValuesGrowShrinkAndAPageAtZeroLeaves) {
    // Adding to page 30 twice sums its value to 3; page 10 gets 4.
    records->AddRecords(kSession, 30, 1);
    records->AddRecords(kSession, 10, 4);
    records->AddRecords(kSession, 30, 2);
    EXPECT_EQ(Entries(*records), (std::vector<std::pair<int32_t, uint16_t>>{{10, 4}, {30, 3}}));
    // Taking 1 from page 30 leaves 2; SetRecordCount then overwrites page 10's value outright.
    records->Remove(kSession, 30, 1, -1);
    records->SetRecordCount(kSession, 10, 7);
    EXPECT_EQ(Entries(*records), (std::vector<std::pair<int32_t, uint16_t>>{{10, 7}, {30, 2}}));
    records->Remove(kSession, 30, 2, -1);
    // A page whose value reaches 0 leaves the index, whether by Remove or by SetRecordCount, so no
    // entries are left.
    records->SetRecordCount(kSession, 10, 0);
    EXPECT_TRUE(Entries(*records).empty());

    // Page 44 has no entry yet, so removing from it fails with 20111.
    EXPECT_ZDB_ERROR(records->Remove(kSession, 44, 1, -1), "Invalid page number", 20111);
    records->AddRecords(kSession, 44, 1);
    // Taking 2 from a page holding 1 would go below zero and is refused with 20112.
    EXPECT_ZDB_ERROR(records->Remove(kSession, 44, 2, -1), "Index error: page is empty", 20112);
    records->AddRecords(kSession, 44, 9);
    EXPECT_ZDB_ERROR(records->AddRecords(kSession, 44, 1),
                     "Cannot add data item to page. Page is full", 20106);
}

TEST_F(PageIndexTest, FindPageWithSpaceLooksAtTheHighestThenTheLowestPages) {
    // In an empty index, no page has room.
    EXPECT_EQ(records->FindPageWithSpace(kSession, 1), -1);
    // Enough pages for several leaves.
    for (int32_t page = 100; page < 400; ++page)
        records->AddRecords(kSession, page, 10);
    // All 300 pages hold the cap of 10, so none has room for one more.
    EXPECT_EQ(records->FindPageWithSpace(kSession, 1), -1);
    records->SetRecordCount(kSession, 398, 9);
    records->SetRecordCount(kSession, 101, 3);
    // Page 398 in the highest leaf is found before page 101 in the lowest one.
    EXPECT_EQ(records->FindPageWithSpace(kSession, 1), 398);
    records->SetRecordCount(kSession, 398, 10);
    EXPECT_EQ(records->FindPageWithSpace(kSession, 1), 101);
    // A page with room in the middle leaf is not looked for: the caller takes a new page.
    records->SetRecordCount(kSession, 101, 10);
    records->SetRecordCount(kSession, 250, 1);
    // Page 250 has room, but it lies in neither end leaf, so the search gives -1.
    EXPECT_EQ(records->FindPageWithSpace(kSession, 1), -1);
    records->Check(kSession);
}

TEST_F(PageIndexTest, PhysicalPositionsAndTheRecordCountCheck) {
    records->AddRecords(kSession, 7, 3);
    records->AddRecords(kSession, 9, 5);
    records->AddRecords(kSession, 12, 2);
    int32_t page = 0, offset = 0;
    // RecordAt maps a zero-based position in physical order to a page and an offset on that page.
    records->RecordAt(kSession, 0, page, offset);
    EXPECT_EQ(std::make_pair(page, offset), std::make_pair(7, 0));
    records->RecordAt(kSession, 3, page, offset);
    // Page 7 holds positions 0..2, so position 3 is the first record on page 9.
    EXPECT_EQ(std::make_pair(page, offset), std::make_pair(9, 0));
    records->RecordAt(kSession, 9, page, offset);
    // Pages 7 and 9 hold 3 + 5 = 8 records, so position 9 is offset 1 on page 12.
    EXPECT_EQ(std::make_pair(page, offset), std::make_pair(12, 1));
    // There are 10 records, so position 10 is one past the end.
    EXPECT_ZDB_ERROR(records->RecordAt(kSession, 10, page, offset),
                     "Cannot set RecNo greater than RecordCount", 20113);
    // RecNoOf is one-based: 3 records on page 7, plus offset 2 on page 9, plus 1, gives 6.
    EXPECT_EQ(records->RecNoOf(kSession, 9, 2), 6);
    EXPECT_EQ(records->FirstPage(kSession), 7);
    EXPECT_EQ(records->LastPage(kSession), 12);
    EXPECT_EQ(records->PageAfter(kSession, 9), 12);
    // PageAfter and PageBefore also take page numbers that are not in the index: 8 lies between 7
    // and 9, and 11 between 9 and 12.
    EXPECT_EQ(records->PageAfter(kSession, 8), 9);
    EXPECT_EQ(records->PageAfter(kSession, 12), -1);
    EXPECT_EQ(records->PageBefore(kSession, 7), -1);
    EXPECT_EQ(records->PageBefore(kSession, 11), 9);
    // The sum of all page values, 10, must equal the count passed in; 11 does not match and gives
    // 20292.
    records->CheckRecordCount(kSession, 10);
    EXPECT_ZDB_ERROR(records->CheckRecordCount(kSession, 11),
                     "Invalid table RecordPageIndex or MostUpdated. "
                     "RecordPageIndex.RecordCount=10, MostUpdated.RecordCount=11",
                     20292);
}

TEST_F(PageIndexTest, BlobPageRoomIsBelowTheDataSizeLessTwo) {
    TZDBBTreeBlobPageIndex blobs(*db->pm);
    blobs.CreateRoot(kSession);
    // This test takes the usable data size of a 512-byte page as 512 less 40 bytes.
    const int32_t dataSize = 512 - 40;
    blobs.AddBytes(kSession, 5, 100);
    // A page has room only if its used bytes plus the request stay below the data size less two.
    // With 100 bytes used, a request of dataSize - 2 - 101 reaches dataSize - 3 and fits; one byte
    // more reaches dataSize - 2 and does not.
    EXPECT_TRUE(blobs.HasRoom(100, dataSize - 2 - 101));
    EXPECT_FALSE(blobs.HasRoom(100, dataSize - 2 - 100));
    EXPECT_EQ(blobs.FindPageWithSpace(kSession, dataSize - 2 - 101), 5);
    EXPECT_EQ(blobs.FindPageWithSpace(kSession, dataSize - 2 - 100), -1);
    EXPECT_EQ(blobs.UsedBytes(kSession, 5), 100);
    // Page 6 has no entry, which UsedBytes reports as -1.
    EXPECT_EQ(blobs.UsedBytes(kSession, 6), -1);
    blobs.RemoveBytes(kSession, 5, 100);
    // Removing all of a page's bytes takes the page out of the index.
    EXPECT_EQ(blobs.UsedBytes(kSession, 5), -1);
    blobs.Drop(kSession);
    EXPECT_EQ(blobs.RootPageNo(), -1);
    // With the root dropped, lookups fail with an engine error instead of returning -1.
    EXPECT_ZDB_ERROR(blobs.UsedBytes(kSession, 5), "Invalid page number", 20064);
}

} // namespace
