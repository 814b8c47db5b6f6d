// Reading ahead on a caller's hint (the pages of a large BLOB value): the hinted pages come in
// with one run and read back as on request; pages held already are neither read again nor
// replaced; damaged, freed or mistyped pages are not kept and fail when asked for, as they do
// without the hint; a shared file is not read ahead.
#include "engine/storage/DiskPageManager.h"

#include "PageTestSupport.h"
#include "engine/storage/PageGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kA = 1;

uint8_t Marker(TZDBPageManager& pm, int32_t pageNo) {
    TZDBPageGuard page = TZDBPageGuard::Get(pm, kA, pageNo, false, ptTableRecord);
    return page->Data()[0];
}

bool ReadAhead(TZDBPageManager& pm, int32_t pageNo) {
    const TZDBPage* page = pm.Cache().Find(pageNo);
    return page != nullptr && page->ReadAhead;
}

TEST(PageReadAheadHint, HintedPagesComeInOnceAndReadAsOnRequest) {
    TDiskDatabase db;
    const std::vector<int32_t> pages = db.MarkedPages(kA, 40);
    db.Reopen();
    db.pm->ReadAhead(pages[3], 10);
    EXPECT_EQ(db.pm->Cache().Count(), 10);
    for (int i = 3; i < 13; ++i)
        EXPECT_TRUE(ReadAhead(*db.pm, pages[i])) << i;
    EXPECT_EQ(db.pm->Cache().Find(pages[13]), nullptr);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Marker(*db.pm, pages[i]), i);

    // At the end of the file the run just ends; a count of 0 or a page 0 reads nothing.
    db.Reopen();
    const int32_t end = db.StoredPageCount();
    ASSERT_GT(end, pages.back());
    db.pm->ReadAhead(end - 2, 50);
    EXPECT_EQ(db.pm->Cache().Count(), 2);
    db.pm->ReadAhead(pages[0], 0);
    db.pm->ReadAhead(0, 1);
    db.pm->ReadAhead(end, 5);
    EXPECT_EQ(db.pm->Cache().Count(), 2);
    db.pm->ReadAhead(pages[36], 1 << 30);
    EXPECT_LE(db.pm->Cache().Count(), 2 + TZDBPageManager::MaxPageRun);
    for (int i = 36; i < 40; ++i)
        EXPECT_EQ(Marker(*db.pm, pages[i]), i);
}

// A page held at the start of the range is skipped, one held further on ends the run; a
// session's own change is never replaced by the stored copy.
TEST(PageReadAheadHint, HeldPagesAreNeitherReadAgainNorReplaced) {
    TDiskDatabase db;
    const std::vector<int32_t> pages = db.MarkedPages(kA, 20);
    db.Reopen();
    EXPECT_EQ(Marker(*db.pm, pages[2]), 2);
    {
        TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kA, pages[8], false, ptTableRecord);
        std::memset(page->Data(), 0xAB, static_cast<size_t>(page->DataSize()));
        page->Dirty = true;
    }
    db.pm->ReadAhead(pages[2], 10);
    EXPECT_FALSE(ReadAhead(*db.pm, pages[2]));
    for (int i = 3; i < 8; ++i)
        EXPECT_TRUE(ReadAhead(*db.pm, pages[i])) << i;
    EXPECT_EQ(db.pm->Cache().Find(pages[9]), nullptr);
    EXPECT_EQ(Marker(*db.pm, pages[8]), 0xAB);
    db.pm->CancelChanges(kA);
    EXPECT_EQ(Marker(*db.pm, pages[8]), 8);
}

TEST(PageReadAheadHint, BadPagesInTheRangeFailWhenAskedForAsWithoutTheHint) {
    const TZDBPassword password("secret", 0);
    TDiskDatabase db(4096, password);
    const std::vector<int32_t> pages = db.MarkedPages(kA, 12);
    const int32_t typed = pages[3], freed = pages[5], damaged = pages[7];
    db.DamageForReadTests(kA, typed, freed, damaged);

    for (bool hinted : {false, true}) {
        SCOPED_TRACE(hinted);
        db.Reopen(false, password);
        if (hinted) db.pm->ReadAhead(pages[0], 12);
        EXPECT_EQ(db.pm->Cache().Find(freed), nullptr);
        EXPECT_EQ(db.pm->Cache().Find(damaged), nullptr);
        EXPECT_ZDB_ERROR(db.pm->GetPage(kA, typed, false, ptTableRecord),
                         Format("Invalid page type. Possibly data is corrupted. Expected type "
                                "%d, but found %d",
                                {int(ptTableRecord), int(ptTableIndex)}),
                         20153);
        EXPECT_ZDB_ERROR(db.pm->GetPage(kA, freed, false, ptTableRecord),
                         Format("Cannot read page. It is freed or beyond the end of the file. "
                                "PageNo: %d",
                                {freed}),
                         20153);
        EXPECT_ZDB_ERROR(db.pm->GetPage(kA, damaged, false, ptTableRecord),
                         Format("Decrypt page error. Check CRC failed. PageNo: %d", {damaged}),
                         30446);
        for (int i : {0, 1, 2, 4, 6, 8, 9, 10, 11})
            EXPECT_EQ(Marker(*db.pm, pages[i]), i);
    }
}

TEST(PageReadAheadHint, SharedFileIsNotReadAhead) {
    TDiskDatabase db;
    const std::vector<int32_t> pages = db.MarkedPages(kA, 10);
    db.Reopen(true);
    db.pm->ReadAhead(pages[0], 10);
    EXPECT_EQ(db.pm->Cache().Count(), 0);
}

} // namespace
