/*
 * Tests the page manager through its in-memory test version. That version records which pages were
 * written, freed and read, and can be set to fail the write or the removal of one chosen page. A
 * page guard pins a page while it lives and releases it when it goes out of scope or on Release.
 * Changes stay in the changing session's dirty list until ApplyChanges writes them and then frees
 * the removed pages; CancelChanges drops the changes and frees the pages the session added. The
 * tests also cover page type and session checks, cache eviction, how long LoadedFromDisk lasts and
 * CheckAllCommitted.
 */
#include "engine/storage/PageManager.h"

#include "PageTestSupport.h"
#include "engine/storage/PageGuard.h"

#include <gtest/gtest.h>

namespace {

// Two sessions, used to check what one session sees of the other's changes.
constexpr int32_t kA = 1;
constexpr int32_t kB = 2;

// Adds a page of the session, writes a marker byte into its data and releases it.
int32_t AddMarked(TZDBPageManager& pm, int32_t session, uint8_t marker,
                  uint16_t type = ptTableRecord) {
    // The guard is released on return, so the page is unpinned but stays dirty in the session
    // until a commit.
    TZDBPageGuard page = TZDBPageGuard::Add(pm, session, type);
    page->Data()[0] = marker;
    return page->PageNo;
}

uint8_t Marker(TZDBPageManager& pm, int32_t session, int32_t pageNo) {
    TZDBPageGuard page = TZDBPageGuard::Get(pm, session, pageNo, false, ptAny);
    return page->Data()[0];
}

} // namespace

// In an empty manager the first page added is number 0. It is pinned once by the guard, marked
// dirty, and put on the session's dirty list, not in the shared cache.
TEST(TZDBPageManager, AddedPageIsPinnedDirtyAndTyped) {
    TMapPageManager pm;
    TZDBPageGuard page = TZDBPageGuard::Add(pm, kA, ptTableBlob);
    EXPECT_EQ(page->PageNo, 0);
    EXPECT_EQ(page->UseCount, 1);
    EXPECT_TRUE(page->Dirty);
    EXPECT_FALSE(page->LoadedFromDisk);
    EXPECT_EQ(page->PageHeader().PageType(), ptTableBlob);
    EXPECT_EQ(std::memcmp(page->Header(), "ZDBP", 4), 0);
    EXPECT_EQ(page->PageHeader().NextPage(), -1);
    EXPECT_EQ(page->PageHeader().OwnerObjectId(), -1);
    EXPECT_GE(page->PageHeader().ChangeStamp(), 0);
    EXPECT_LE(page->PageHeader().ChangeStamp(), 0x3FFFFFFE);
    EXPECT_EQ(page->List, &pm.FindSession(kA)->DirtyPages);
    page.Release();
    // The page is recorded as added after its release, and nothing reaches storage before the
    // commit.
    EXPECT_EQ(pm.FindSession(kA)->AddedPages, std::vector<int32_t>{0});
    EXPECT_TRUE(pm.written.empty());
}

TEST(TZDBPageManager, DirtyPagesArePrivateUntilCommit) {
    TMapPageManager pm;
    const int32_t n = AddMarked(pm, kA, 0x11);
    pm.ApplyChanges(kA);
    EXPECT_EQ(pm.written, std::vector<int32_t>{n});

    // Session A changes the cached page; B keeps seeing the stored version.
    {
        TZDBPageGuard page = TZDBPageGuard::Get(pm, kA, n, false, ptTableRecord);
        page->Data()[0] = 0x22;
        page->Dirty = true;
    }
    // The changed page leaves the shared cache and lives only in A's dirty list, so B reads the
    // committed copy.
    EXPECT_EQ(pm.Cache().Find(n), nullptr);
    EXPECT_EQ(pm.FindSession(kA)->DirtyPages.Count(), 1);
    EXPECT_EQ(Marker(pm, kA, n), 0x22);
    EXPECT_EQ(Marker(pm, kB, n), 0x11);

    // A's commit replaces the copy B read.
    pm.ApplyChanges(kA);
    EXPECT_EQ(pm.stored[n][40], 0x22);
    EXPECT_EQ(Marker(pm, kB, n), 0x22);
    EXPECT_FALSE(pm.HasChanges(kA));
}

// In both cases the failed commit must write and free nothing. After the pin is released the same
// commit succeeds.
TEST(TZDBPageManager, CommitWithPinnedPagesFailsAndWritesNothing) {
    struct Case {
        const char* name;
        bool pinCachedPage; // else the session's own new page stays pinned
        const char* message;
        int32_t code;
    };
    for (const Case& c : {Case{"cached", true, "Some session pages are not released", 20152},
                          Case{"added", false, "Cannot write used page", 20086}}) {
        SCOPED_TRACE(c.name);
        TMapPageManager pm;
        const int32_t committed = AddMarked(pm, kA, 1);
        pm.ApplyChanges(kA);
        pm.written.clear();

        const int32_t doomed = AddMarked(pm, kA, 2);
        // The committed page is marked for removal while one of the session's pages is still
        // pinned.
        pm.RemovePage(kA, committed);
        TZDBPageGuard held = c.pinCachedPage ? TZDBPageGuard::Get(pm, kA, committed, false, ptAny)
                                             : TZDBPageGuard::Get(pm, kA, doomed, false, ptAny);
        EXPECT_ZDB_ERROR(pm.ApplyChanges(kA), c.message, c.code);
        EXPECT_TRUE(pm.written.empty());
        EXPECT_TRUE(pm.removed.empty());
        held.Release();
        pm.ApplyChanges(kA);
        EXPECT_EQ(pm.written, std::vector<int32_t>{doomed});
        EXPECT_EQ(pm.removed, std::vector<int32_t>{committed});
    }
}

// The dropped page is freed once, never written, and the session is left with no changes.
TEST(TZDBPageManager, PageAddedAndRemovedInOneSessionIsNotWritten) {
    TMapPageManager pm;
    const int32_t kept = AddMarked(pm, kA, 1);
    const int32_t dropped = AddMarked(pm, kA, 2);
    pm.RemovePage(kA, dropped);
    pm.RemovePage(kA, dropped); // twice: still freed once
    pm.ApplyChanges(kA);
    EXPECT_EQ(pm.written, std::vector<int32_t>{kept});
    EXPECT_EQ(pm.removed, std::vector<int32_t>{dropped});
    EXPECT_FALSE(pm.HasChanges(kA));
}

TEST(TZDBPageManager, FailedWriteKeepsUnwrittenPagesAndFreesNothing) {
    TMapPageManager pm;
    const int32_t old = AddMarked(pm, kA, 9);
    pm.ApplyChanges(kA);
    pm.written.clear();

    // The writes fail at the second of three new pages. The first is written and moves to the
    // cache, while the second and third stay dirty for the retry.
    const int32_t first = AddMarked(pm, kA, 1);
    const int32_t second = AddMarked(pm, kA, 2);
    const int32_t third = AddMarked(pm, kA, 3);
    pm.RemovePage(kA, old);
    pm.failWriteOf = second;
    EXPECT_ZDB_ERROR(pm.ApplyChanges(kA), "write failed", 1);
    // The removed page may still be referenced by what was not written: it stays allocated.
    EXPECT_TRUE(pm.removed.empty());
    EXPECT_EQ(pm.written, std::vector<int32_t>{first});
    const TZDBPageSession* session = pm.FindSession(kA);
    EXPECT_EQ(session->DirtyPages.Count(), 2);
    EXPECT_NE(session->DirtyPages.Find(second), nullptr);
    EXPECT_NE(session->DirtyPages.Find(third), nullptr);
    EXPECT_NE(pm.Cache().Find(first), nullptr);

    pm.failWriteOf = -1;
    // The retry writes only the pages left dirty, in order, and then frees the removed page.
    pm.ApplyChanges(kA);
    EXPECT_EQ(pm.written, (std::vector<int32_t>{first, second, third}));
    EXPECT_EQ(pm.removed, std::vector<int32_t>{old});
}

// Page a is freed before b fails, so only b is left to remove. The retry therefore frees b alone
// and does not free a again.
TEST(TZDBPageManager, FailedRemovalIsNotRepeated) {
    TMapPageManager pm;
    const int32_t a = AddMarked(pm, kA, 1);
    const int32_t b = AddMarked(pm, kA, 2);
    pm.ApplyChanges(kA);
    pm.RemovePage(kA, a);
    pm.RemovePage(kA, b);
    pm.failRemoveOf = b;
    EXPECT_ZDB_ERROR(pm.ApplyChanges(kA), "remove failed", 1);
    EXPECT_EQ(pm.FindSession(kA)->RemovedPages, std::vector<int32_t>{b});
    pm.failRemoveOf = -1;
    pm.ApplyChanges(kA);
    EXPECT_EQ(pm.removed, (std::vector<int32_t>{a, b}));
}

// The rollback frees the two added pages in order, discards the change to the committed page and
// cancels its removal, so its marker is still 7.
TEST(TZDBPageManager, RollbackReturnsEveryPageTheSessionAllocated) {
    TMapPageManager pm;
    const int32_t committed = AddMarked(pm, kA, 7);
    pm.ApplyChanges(kA);

    const int32_t n1 = AddMarked(pm, kA, 1);
    const int32_t n2 = AddMarked(pm, kA, 2);
    {
        TZDBPageGuard page = TZDBPageGuard::Get(pm, kA, committed, false, ptAny);
        page->Data()[0] = 8;
        page->Dirty = true;
    }
    pm.RemovePage(kA, committed);
    pm.CancelChanges(kA);
    EXPECT_EQ(pm.removed, (std::vector<int32_t>{n1, n2}));
    EXPECT_FALSE(pm.HasChanges(kA));
    EXPECT_EQ(Marker(pm, kA, committed), 7);
    EXPECT_EQ(pm.written, std::vector<int32_t>{committed});
}

// A pinned added page stops the rollback with 20088, and nothing is freed. After the release, page
// 0 is freed.
TEST(TZDBPageManager, RollbackWithPinnedPageFailsAndFreesNothing) {
    TMapPageManager pm;
    TZDBPageGuard page = TZDBPageGuard::Add(pm, kA, ptTableRecord);
    EXPECT_ZDB_ERROR(pm.CancelChanges(kA), "Cannot remove used page", 20088);
    EXPECT_TRUE(pm.removed.empty());
    page.Release();
    pm.CancelChanges(kA);
    EXPECT_EQ(pm.removed, std::vector<int32_t>{0});
}

// With a capacity of 0 nothing stays cached, so each request reads storage once. The error message
// shows the expected type and the stored type as numbers.
TEST(TZDBPageManager, ExpectedPageType) {
    TMapPageManager pm(0); // nothing stays cached: every request reads storage
    const int32_t n = AddMarked(pm, kA, 1, ptTableIndex);
    pm.ApplyChanges(kA);
    EXPECT_ZDB_ERROR(
        pm.GetPage(kB, n, false, ptTableBlob),
        "Invalid page type. Possibly data is corrupted. Expected type 11, but found 12", 20153);
    // The page that failed its check is not kept for the next request.
    EXPECT_EQ(pm.Cache().Find(n), nullptr);
    const int reads = pm.reads;
    EXPECT_EQ(Marker(pm, kB, n), 1); // 255 accepts any type
    EXPECT_EQ(pm.reads, reads + 1);
    TZDBPageGuard typed = TZDBPageGuard::Get(pm, kB, n, false, ptTableIndex);
    EXPECT_EQ(typed->PageHeader().PageType(), ptTableIndex);
}

// A negative session is refused. A page pinned by A is refused to B, but A can pin it again, which
// raises its use count to 2.
TEST(TZDBPageManager, SessionChecks) {
    TMapPageManager pm;
    EXPECT_ZDB_ERROR(pm.GetPage(-1, 0, false, ptAny), "Invalid Session ID", 20186);
    const int32_t n = AddMarked(pm, kA, 1);
    pm.ApplyChanges(kA);
    TZDBPageGuard held = TZDBPageGuard::Get(pm, kA, n, false, ptAny);
    EXPECT_ZDB_ERROR(pm.GetPage(kB, n, false, ptAny), "Page is used by other session", 20090);
    TZDBPageGuard again = TZDBPageGuard::Get(pm, kA, n, false, ptAny);
    EXPECT_EQ(again->UseCount, 2);
}

// Reading pages in order makes page 0 the oldest. Reading page 4 under a capacity of 3 evicts
// pages 1 and 2, which leaves 0 (pinned), 3 and 4.
TEST(TZDBPageManager, EvictsOldestUnpinnedPagesBeyondCapacity) {
    TMapPageManager pm(5);
    std::vector<int32_t> pages;
    for (uint8_t i = 0; i < 5; ++i)
        pages.push_back(AddMarked(pm, kA, i));
    pm.ApplyChanges(kA);
    for (int32_t n : pages) // age order: page 0 oldest
        Marker(pm, kA, n);
    ASSERT_EQ(pm.Cache().Count(), 5);

    pm.SetCacheCapacity(3);
    TZDBPageGuard oldest = TZDBPageGuard::Get(pm, kA, pages[0], false, ptAny);
    Marker(pm, kA, pages[4]);
    // The oldest page is pinned: the next oldest unpinned ones go instead.
    EXPECT_EQ(pm.Cache().Count(), 3);
    EXPECT_NE(pm.Cache().Find(pages[0]), nullptr);
    EXPECT_EQ(pm.Cache().Find(pages[1]), nullptr);
    EXPECT_EQ(pm.Cache().Find(pages[2]), nullptr);
    EXPECT_NE(pm.Cache().Find(pages[3]), nullptr);

    // Pinned pages are kept even when nothing else can go.
    pm.SetCacheCapacity(0);
    TZDBPageGuard other = TZDBPageGuard::Get(pm, kA, pages[3], false, ptAny);
    Marker(pm, kA, pages[4]);
    EXPECT_EQ(pm.Cache().Count(), 2);
}

// Committing with a capacity of 0 keeps the page out of the cache, so the next Get fetches it from
// storage.
TEST(TZDBPageManager, LoadedFromDiskLastsWhileThePageIsPinned) {
    TMapPageManager pm;
    const int32_t n = AddMarked(pm, kA, 1);
    pm.SetCacheCapacity(0);
    pm.ApplyChanges(kA);
    pm.SetCacheCapacity(10);
    // The map manager does not set the flag itself; the disk manager does after a read.
    TZDBPageGuard page = TZDBPageGuard::Get(pm, kA, n, false, ptAny);
    page->LoadedFromDisk = true;
    TZDBPageGuard second = TZDBPageGuard::Get(pm, kA, n, false, ptAny);
    second.Release();
    // The flag survives while the first guard still pins the page and is cleared only when the
    // last pin goes.
    EXPECT_TRUE(page->LoadedFromDisk);
    TZDBPage* raw = page.Page();
    page.Release();
    EXPECT_FALSE(raw->LoadedFromDisk);
}

// With no sessions the check passes. An added page that was never committed makes it fail with
// 20097.
TEST(TZDBPageManager, UncommittedPagesAreReported) {
    TMapPageManager pm;
    pm.CheckAllCommitted();
    AddMarked(pm, kA, 1);
    EXPECT_ZDB_ERROR(pm.CheckAllCommitted(), "Cannot free not commited pages", 20097);
}
