#include "engine/storage/FreeSpaceManager.h"

#include "PageTestSupport.h"

#include <gtest/gtest.h>

TEST(TZDBDatabaseFreeSpaceManager, MapPagePlacement) {
    TDiskDatabase db;
    TZDBDatabaseFreeSpaceManager& fsm = db.pm->FreeSpace();
    EXPECT_EQ(fsm.PagesPerPFS(), 32448);
    EXPECT_EQ(fsm.ExtentsPerEAM(), 16224);
    EXPECT_EQ(fsm.PagesPerEAM(), 129792);
    struct Case {
        int64_t pageNo;
        bool map;
    };
    // 129792 is both the fifth PFS page and the second EAM page's slot, so that EAM page moves
    // to 129793.
    for (const Case& c :
         {Case{0, true}, Case{1, true}, Case{2, false}, Case{32447, false}, Case{32448, true},
          Case{32449, false}, Case{129792, true}, Case{129793, true}, Case{129794, false},
          Case{259584, true}, Case{259585, true}})
        EXPECT_EQ(fsm.IsMapPage(c.pageNo), c.map) << c.pageNo;
    EXPECT_EQ(fsm.EAMPageNo(0), 1);
    EXPECT_EQ(fsm.EAMPageNo(1), 129793);
    EXPECT_ZDB_ERROR(fsm.CheckNotMapPage(1), "Cannot delete PFS or EAM page. PageNo=1", 30434);
}

TEST(TZDBDatabaseFreeSpaceManager, NewDatabaseHandsOutPage2AndHasSixPages) {
    TDiskDatabase db;
    EXPECT_EQ(db.StoredPageCount(), 0);
    EXPECT_EQ(db.StoredLastUsedPage(), -1);
    EXPECT_EQ(db.pm->FreeSpace().AllocatePage(), 2);
    EXPECT_EQ(db.StoredPageCount(), 6);
    EXPECT_EQ(db.StoredLastUsedPage(), 2);
    EXPECT_EQ(FileSize(db.path), PageStart(6, 4096));
    EXPECT_EQ(db.StoredPageType(0), ptPFS);
    EXPECT_EQ(db.StoredPageType(1), ptEAM);
    // PFS: pages 0, 1 and 2 used. EAM: extent 0 has room (entry 1).
    EXPECT_EQ(db.StoredPage(0)[40], 0b111);
    EXPECT_EQ(db.StoredPage(1)[40], 1);
    EXPECT_EQ(db.pm->FreeSpace().AllocatePage(), 3);
}

TEST(TZDBDatabaseFreeSpaceManager, GrowthPastAPFSPageSkipsTheNewMapPages) {
    // 128-byte pages: 704 pages per PFS page, 2816 per EAM page (2816 is also a PFS page, so
    // the second EAM page is 2817).
    TDiskDatabase db(128);
    TZDBDatabaseFreeSpaceManager& fsm = db.pm->FreeSpace();
    ASSERT_EQ(fsm.PagesPerPFS(), 704);
    ASSERT_EQ(fsm.PagesPerEAM(), 2816);
    std::set<int32_t> handedOut;
    int32_t pageCount = 0;
    for (int i = 0; i < 3000; ++i) {
        const int32_t n = fsm.AllocatePage();
        ASSERT_FALSE(fsm.IsMapPage(n)) << n;
        ASSERT_TRUE(handedOut.insert(n).second) << "page " << n << " handed out twice";
        ASSERT_LT(n, db.StoredPageCount());
        if (i == 702) {
            EXPECT_EQ(n, 705); // after 2..703, past the PFS page 704
        }
        // The file grows only when every page it had is in use.
        if (db.StoredPageCount() != pageCount) {
            for (int32_t p = 2; p < pageCount; ++p)
                ASSERT_TRUE(fsm.IsMapPage(p) || handedOut.count(p)) << "free page " << p;
            pageCount = db.StoredPageCount();
        }
    }
    ASSERT_GT(pageCount, 2818);

    for (int32_t pfs : {704, 1408, 2112, 2816}) {
        EXPECT_EQ(db.StoredPageType(pfs), ptPFS) << pfs;
        EXPECT_EQ(db.StoredPage(pfs)[40] & 1, 1) << pfs; // marked used in itself
    }
    EXPECT_EQ(db.StoredPageType(2817), ptEAM);
    // The EAM page is marked used in its PFS page (2816, bit 1).
    EXPECT_EQ(db.StoredPage(2816)[40] & 2, 2);
    EXPECT_EQ(db.StoredLastUsedPage(), *handedOut.rbegin());
}

TEST(TZDBDatabaseFreeSpaceManager, FreeingALongEnoughTailShrinksByWholeGrowthSteps) {
    TDiskDatabase db;
    TZDBDatabaseFreeSpaceManager& fsm = db.pm->FreeSpace();
    for (int32_t n = 2; n <= 21; ++n)
        ASSERT_EQ(fsm.AllocatePage(), n);
    // 6 pages, then growth steps of one extent (8): 14, 22.
    ASSERT_EQ(db.StoredPageCount(), 22);

    std::vector<int32_t> pageCounts;
    for (int32_t n = 21; n >= 2; --n) {
        fsm.FreePage(n);
        pageCounts.push_back(db.StoredPageCount());
        EXPECT_EQ(FileSize(db.path), PageStart(db.StoredPageCount(), 4096));
    }
    const std::vector<int32_t> expected = {
        22, 22, 22, 22, 22, 22, 22, 14, // freeing 14 leaves a tail of 8 = one growth step
        14, 14, 14, 14, 14, 14, 14, 6,  // freeing 6: tail 8 again
        6,  6,  6,  6,                  // a tail of 6 is below the step of 8
    };
    EXPECT_EQ(pageCounts, expected);
    EXPECT_EQ(db.StoredLastUsedPage(), -1);
    EXPECT_EQ(fsm.AllocatePage(), 2);
}

TEST(TZDBDatabaseFreeSpaceManager, UsedAndFreeMismatches) {
    TDiskDatabase db;
    TZDBDatabaseFreeSpaceManager& fsm = db.pm->FreeSpace();
    for (int32_t n = 2; n <= 5; ++n)
        fsm.AllocatePage();
    fsm.FreePage(3);
    EXPECT_ZDB_ERROR(fsm.FreePage(3), "Page: 3 already free", 30427);
    EXPECT_ZDB_ERROR(fsm.FreePage(100), "Page: 100 cannot be addressed. TotalPageCount=6", 30430);
    EXPECT_ZDB_ERROR(fsm.FreePage(0), "Cannot delete PFS or EAM page. PageNo=0", 30434);
    EXPECT_EQ(fsm.AllocatePage(), 3);

    // A header whose LastUsedPage lags behind the maps: growth would hand out a used page.
    WriteFileInt32(db.path, kHeaderLastUsedPage, 3);
    EXPECT_ZDB_ERROR(fsm.AllocatePage(), "Page: 4 already used", 30425);
}

TEST(TZDBDatabaseFreeSpaceManager, DamagedMapPagesAreReported) {
    struct Case {
        int32_t mapPage;
        uint16_t damagedType;
        const char* message;
    };
    for (const Case& c :
         {Case{0, ptTableRecord,
               "Wrong page type. Found 'TableRecord Page', but wanted: 'PFS Page'"},
          Case{1, ptEmpty, "Wrong page type. Found 'Empty Page', but wanted: 'EAM Page'"},
          Case{0, 300, "Unknown Page Type: (300)"}}) {
        TDiskDatabase db;
        db.pm->FreeSpace().AllocatePage();
        WriteFileBytes(
            db.path, PageStart(c.mapPage, 4096) + 8,
            {static_cast<uint8_t>(c.damagedType), static_cast<uint8_t>(c.damagedType >> 8)});
        EXPECT_ZDB_ERROR(db.pm->FreeSpace().AllocatePage(), c.message,
                         c.damagedType > 12 ? 30382 : 30423);
    }
}

TEST(TZDBDatabaseFreeSpaceManager, WorksOnlyUnderDatabaseLock) {
    TDiskDatabase db;
    db.pm->FreeSpace().AllocatePage();
    db.Reopen(true);
    TForeignDatabaseLock foreign(db.path);
    EXPECT_ZDB_ERROR(db.pm->FreeSpace().AllocatePage(), "Database is locked", 20231);
    EXPECT_ZDB_ERROR(db.pm->FreeSpace().FreePage(2), "Database is locked", 20232);
}

TEST(TZDBDatabaseFreeSpaceManager, ChangesOnlyPageCountAndLastUsedPageOfTheStoredHeader) {
    TDiskDatabase db;
    TZDBDatabaseFreeSpaceManager& fsm = db.pm->FreeSpace();
    fsm.AllocatePage();
    // Another process committed meanwhile; its counter must survive our header write.
    WriteFileInt32(db.path, kHeaderChangeCounter, 77);
    for (int32_t n = 3; n <= 6; ++n) // the last one grows the file
        fsm.AllocatePage();
    EXPECT_EQ(db.StoredPageCount(), 14);
    EXPECT_EQ(db.StoredChangeCounter(), 77);
    WriteFileInt32(db.path, kHeaderChangeCounter, 78);
    fsm.FreePage(6);
    EXPECT_EQ(db.StoredLastUsedPage(), 5);
    EXPECT_EQ(db.StoredChangeCounter(), 78);
    EXPECT_EQ(db.StoredState(), 2);
}

TEST(TZDBDatabaseFreeSpaceManager, BatchesHandOutWhatSingleAllocationsWould) {
    // 128-byte pages, so that 3000 pages cross PFS pages and the second EAM page.
    TDiskDatabase singles(128);
    TDiskDatabase batches(128);
    std::vector<int32_t> one;
    for (int i = 0; i < 3000; ++i)
        one.push_back(singles.pm->FreeSpace().AllocatePage());
    std::vector<int32_t> many;
    for (int32_t count : {1, 7, 50, 300, 1, 642, 1999})
        batches.pm->FreeSpace().AllocatePages(count, many);
    EXPECT_EQ(many, one);
    ASSERT_EQ(batches.StoredPageCount(), singles.StoredPageCount());
    EXPECT_EQ(batches.StoredLastUsedPage(), singles.StoredLastUsedPage());
    TZDBDatabaseFreeSpaceManager& fsm = batches.pm->FreeSpace();
    for (int32_t p = 0; p < batches.StoredPageCount(); ++p)
        if (fsm.IsMapPage(p)) {
            EXPECT_EQ(batches.StoredPage(p), singles.StoredPage(p)) << p;
        }

    // Freed in one batch: every map bit cleared, the tail cut by whole growth steps.
    std::vector<int32_t> half(many.begin() + 1500, many.end());
    fsm.FreePages(half);
    EXPECT_EQ(batches.StoredLastUsedPage(), many[1499]);
    EXPECT_EQ(FileSize(batches.path), PageStart(batches.StoredPageCount(), 128));
    EXPECT_EQ(fsm.AllocatePage(), many[1500]);
    EXPECT_ZDB_ERROR(fsm.FreePages({many[0], 0}), "Cannot delete PFS or EAM page. PageNo=0", 30434);
    EXPECT_ZDB_ERROR(fsm.FreePages({many[1], many[1]}), Format("Page: %d already free", {many[1]}),
                     30427);
}

TEST(TZDBDatabaseFreeSpaceManager, FailedBatchAppendsNothing) {
    TDiskDatabase db;
    TZDBDatabaseFreeSpaceManager& fsm = db.pm->FreeSpace();
    std::vector<int32_t> pages;
    fsm.AllocatePages(3, pages);
    ASSERT_EQ(pages, (std::vector<int32_t>{2, 3, 4}));
    // Page 6 (not yet in the file) is marked used behind the engine's back: the batch takes page
    // 5, then fails when growth reaches page 6.
    std::vector<uint8_t> pfs = db.StoredPage(0);
    pfs[40] |= 1 << 6;
    WriteFileBytes(db.path, PageStart(0, 4096), pfs);
    EXPECT_ZDB_ERROR(fsm.AllocatePages(4, pages), "Page: 6 already used", 30425);
    EXPECT_EQ(pages, (std::vector<int32_t>{2, 3, 4}));
}

TEST(TZDBDatabaseFreeSpaceManager, MapPagesForEveryLayout) {
    struct TLayout {
        uint16_t pageSize;
        uint16_t extentSize;
    };
    for (const TLayout& layout :
         {TLayout{128, 1}, TLayout{128, 3}, TLayout{128, 8}, TLayout{4096, 8}, TLayout{1024, 2}}) {
        TTestTempDir dir;
        TZDBDiskPageManager pm;
        pm.CreateDatabase(dir.File("layout.zdb"), TZDBPassword(), layout.extentSize,
                          layout.pageSize);
        const TZDBDatabaseFreeSpaceManager& fsm = pm.FreeSpace();
        std::set<int64_t> maps;
        for (int64_t p = 0; p < 4 * fsm.PagesPerEAM() + 4 * fsm.PagesPerPFS();
             p += fsm.PagesPerPFS())
            maps.insert(p);
        for (int64_t index = 0; index < 4; ++index)
            maps.insert(fsm.EAMPageNo(index));
        const int64_t end = 4 * fsm.PagesPerEAM();
        for (int64_t p = 0; p < end; ++p)
            ASSERT_EQ(fsm.IsMapPage(p), maps.count(p) == 1)
                << p << " with " << layout.pageSize << "-byte pages, extent " << layout.extentSize;
        // Numbers past 32 bits follow the same rule.
        const int64_t far = (int64_t{1} << 33) / fsm.PagesPerPFS() * fsm.PagesPerPFS();
        EXPECT_TRUE(fsm.IsMapPage(far));
        EXPECT_FALSE(fsm.IsMapPage(far + 2));
    }
}

// A batch is checked whole before anything is freed: a number already free, given twice or
// outside the file refuses it, and every page of it is still used afterwards.
TEST(TZDBDatabaseFreeSpaceManager, RefusedFreeBatchFreesNothing) {
    struct Case {
        std::vector<int32_t> batch;
        const char* message;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {{2, 3, 9, 4}, "Page: 9 already free", 30427},
        {{2, 3, 3, 4}, "Page: 3 already free", 30427},
        {{2, 3, 400}, "Page: 400 cannot be addressed. TotalPageCount=14", 30430},
    };
    for (const Case& c : cases) {
        TDiskDatabase db;
        TZDBDatabaseFreeSpaceManager& fsm = db.pm->FreeSpace();
        std::vector<int32_t> pages;
        fsm.AllocatePages(6, pages); // 2..7
        fsm.FreePage(7);
        fsm.AllocatePage(); // 7 again; 8 and up stay free
        const std::vector<uint8_t> pfs = db.StoredPage(0);
        EXPECT_ZDB_ERROR(fsm.FreePages(c.batch), c.message, c.code);
        EXPECT_EQ(db.StoredPage(0), pfs);
        EXPECT_EQ(db.StoredLastUsedPage(), 7);
    }
}
