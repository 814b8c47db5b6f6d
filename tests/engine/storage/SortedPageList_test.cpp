/*
 * Tests a list that keeps page objects ordered by page number and finds them by number. It
 * remembers the most recently touched page for a quick lookup and tracks age order for
 * oldest-first walks. Pages go in as owned pointers and Delete hands them back, so a test can
 * check the returned page's number. The last test drives the list with rising, falling and random
 * numbers against a std::set model, comparing contents, lookups and indexes.
 */
#include "engine/storage/SortedPageList.h"

#include "PageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

namespace {

// Only PageNo is set; the list orders and looks pages up by it.
std::unique_ptr<TZDBPage> MakePage(int32_t pageNo) {
    auto page = std::make_unique<TZDBPage>(nullptr, 64, 40);
    page->PageNo = pageNo;
    return page;
}

// Walks Items by index, so the result shows the list's stored order.
std::vector<int32_t> Numbers(const TZDBSortedPageList& list) {
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < list.Count(); ++i)
        numbers.push_back(list.Items(i)->PageNo);
    return numbers;
}

} // namespace

TEST(TZDBSortedPageList, KeepsPagesInNumberOrderAndFindsThem) {
    TZDBSortedPageList list;
    for (int32_t n : {40, 7, 19, 3, 100, 8})
        list.Add(MakePage(n));
    EXPECT_EQ(Numbers(list), (std::vector<int32_t>{3, 7, 8, 19, 40, 100}));
    // 19 sits at index 3 of 3, 7, 8, 19, 40, 100; a number that is not held gives -1.
    EXPECT_EQ(list.IndexOf(19), 3);
    EXPECT_EQ(list.IndexOf(20), -1);
    EXPECT_EQ(list.Find(100)->PageNo, 100);
    EXPECT_EQ(list.Find(0), nullptr);

    // Delete returns the removed page as a unique_ptr, so ownership passes back to the caller.
    std::unique_ptr<TZDBPage> taken = list.Delete(8);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->PageNo, 8);
    EXPECT_EQ(Numbers(list), (std::vector<int32_t>{3, 7, 19, 40, 100}));
}

// The most recently used page is found without a search; once deleted or cleared it is not.
TEST(TZDBSortedPageList, FindsTheMostRecentlyUsedPageOnlyWhileItIsHeld) {
    TZDBSortedPageList list;
    for (int32_t n : {5, 9, 2})
        list.Add(MakePage(n));
    EXPECT_EQ(list.Find(2)->PageNo, 2);
    // Touch makes 9 the remembered page.
    list.Touch(list.Find(9));
    EXPECT_EQ(list.Find(9)->PageNo, 9);
    EXPECT_EQ(list.Delete(9)->PageNo, 9);
    // The remembered page went with the delete, so this lookup must search and fail.
    EXPECT_EQ(list.Find(9), nullptr);
    EXPECT_EQ(list.Find(2)->PageNo, 2);
    list.Clear();
    EXPECT_EQ(list.Find(2), nullptr);
    EXPECT_EQ(list.Find(5), nullptr);
}

TEST(TZDBSortedPageList, DeleteErrors) {
    TZDBSortedPageList list;
    // An empty list and a missing number throw different codes, 20165 and 20166.
    EXPECT_ZDB_ERROR(list.Delete(5), "TSortedPageList.Delete - no elements in array!", 20165);
    // Also with a single element: deleting a number that is not there must not remove the one
    // that is.
    list.Add(MakePage(4));
    EXPECT_ZDB_ERROR(list.Delete(5),
                     "TSortedPageList.Delete - element not found, key = 5, itemCount = 1", 20166);
    EXPECT_EQ(list.Count(), 1);
    list.Add(MakePage(9));
    EXPECT_ZDB_ERROR(list.Delete(6),
                     "TSortedPageList.Delete - element not found, key = 6, itemCount = 2", 20166);
}

TEST(TZDBSortedPageList, TouchOfAMissingPage) {
    TZDBSortedPageList list;
    list.Add(MakePage(1));
    auto stranger = MakePage(2);
    EXPECT_ZDB_ERROR(list.Touch(stranger.get()), "Page not found", 20167);
    // Same number, different page object: still not this list's page.
    auto twin = MakePage(1);
    // Touch matches the page object, not its number.
    EXPECT_ZDB_ERROR(list.Touch(twin.get()), "Page not found", 20167);
}

TEST(TZDBSortedPageList, AgeOrderFollowsAddsAndTouches) {
    TZDBSortedPageList list;
    for (int32_t n : {5, 1, 9, 3})
        list.Add(MakePage(n));
    list.Touch(list.Find(1));
    list.Touch(list.Find(9));
    std::vector<int32_t> byAge;
    for (TZDBPage* p = list.OldestPage(); p != nullptr; p = list.NextOlderPage())
        byAge.push_back(p->PageNo);
    // The adds give the age order 5, 1, 9, 3; touching 1 and then 9 moves each to the newest end,
    // so oldest first is 5, 3, 1, 9.
    EXPECT_EQ(byAge, (std::vector<int32_t>{5, 3, 1, 9}));
}

TEST(TZDBSortedPageList, CapacityGrowsByStepsAndIsFreedWhenEmptied) {
    TZDBSortedPageList list;
    EXPECT_EQ(list.Capacity(), 0);
    list.Add(MakePage(0));
    // The first add allocates 2000 slots; 2001 pages push the capacity to 6000.
    EXPECT_EQ(list.Capacity(), 2000);
    for (int32_t n = 1; n <= 2000; ++n)
        list.Add(MakePage(n));
    EXPECT_EQ(list.Capacity(), 6000);
    for (int32_t n = 0; n <= 2000; ++n)
        list.Delete(n);
    EXPECT_EQ(list.Count(), 0);
    // Deleting the last page frees the arrays, unlike Clear below.
    EXPECT_EQ(list.Capacity(), 0);
    // Clear keeps the arrays.
    for (int32_t n = 0; n < 10; ++n)
        list.Add(MakePage(n));
    const int32_t capacity = list.Capacity();
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), capacity);
}

// Against a model, with the access patterns that shift the entries' window in both directions:
// the cache's (new high numbers come, the oldest low ones leave), the reverse, and random.
TEST(TZDBSortedPageList, StaysSortedAndFindsEveryPageUnderEveryAccessPattern) {
    struct TPattern {
        const char* Name;
        std::function<int32_t(int32_t)> NumberToAdd; // by step
        std::function<int32_t(const std::set<int32_t>&)> NumberToDelete;
    };
    // A fixed seed makes the random pattern repeat the same sequence on every run.
    std::mt19937 random(7);
    const std::vector<TPattern> patterns = {
        {"rising", [](int32_t step) { return step; },
         [](const std::set<int32_t>& held) { return *held.begin(); }},
        {"falling", [](int32_t step) { return 1000000 - step; },
         [](const std::set<int32_t>& held) { return *held.rbegin(); }},
        {"random", [&](int32_t) { return static_cast<int32_t>(random() % 20000); },
         [&](const std::set<int32_t>& held) {
             auto it = held.begin();
             std::advance(it, random() % held.size());
             return *it;
         }},
    };
    for (const TPattern& pattern : patterns) {
        SCOPED_TRACE(pattern.Name);
        TZDBSortedPageList list;
        std::set<int32_t> held;
        for (int32_t step = 0; step < 20000; ++step) {
            const int32_t n = pattern.NumberToAdd(step);
            // Random numbers can repeat, so the model decides whether a number is new; the list is
            // only given pages it does not hold.
            if (held.insert(n).second) list.Add(MakePage(n));
            // Around 1,500 pages held, with the count going up and down across array steps.
            if (held.size() > 1000 + static_cast<size_t>(step / 40 % 1000))
                for (int k = 0; k < 2 && !held.empty(); ++k) {
                    // The rising pattern deletes the lowest held number, falling deletes the
                    // highest, and random deletes any.
                    const int32_t gone = pattern.NumberToDelete(held);
                    held.erase(gone);
                    ASSERT_EQ(list.Delete(gone)->PageNo, gone);
                }
            // Every 997th step, step 0 included, the whole order is compared. Find is probed at
            // the new number, its neighbours, and numbers no pattern ever adds.
            if (step % 997 == 0) {
                ASSERT_EQ(Numbers(list), std::vector<int32_t>(held.begin(), held.end()));
                for (int32_t probe : {n, n + 1, n - 1, -5, 2000000})
                    EXPECT_EQ(list.Find(probe) != nullptr, held.count(probe) == 1) << probe;
            }
        }
        int32_t index = 0;
        for (int32_t n : held) {
            // IndexOf must equal the number's rank in the sorted model, and each held page must
            // accept Touch.
            EXPECT_EQ(list.IndexOf(n), index++);
            list.Touch(list.Find(n));
        }
    }
}
