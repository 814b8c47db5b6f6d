#include "engine/storage/SortedPageList.h"

#include "PageTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TZDBPage> MakePage(int32_t pageNo) {
    auto page = std::make_unique<TZDBPage>(nullptr, 64, 40);
    page->PageNo = pageNo;
    return page;
}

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
    EXPECT_EQ(list.IndexOf(19), 3);
    EXPECT_EQ(list.IndexOf(20), -1);
    EXPECT_EQ(list.Find(100)->PageNo, 100);
    EXPECT_EQ(list.Find(0), nullptr);

    std::unique_ptr<TZDBPage> taken = list.Delete(8);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->PageNo, 8);
    EXPECT_EQ(Numbers(list), (std::vector<int32_t>{3, 7, 19, 40, 100}));
}

TEST(TZDBSortedPageList, DeleteErrors) {
    TZDBSortedPageList list;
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
    EXPECT_EQ(byAge, (std::vector<int32_t>{5, 3, 1, 9}));
}

TEST(TZDBSortedPageList, CapacityGrowsByStepsAndIsFreedWhenEmptied) {
    TZDBSortedPageList list;
    EXPECT_EQ(list.Capacity(), 0);
    list.Add(MakePage(0));
    EXPECT_EQ(list.Capacity(), 2000);
    for (int32_t n = 1; n <= 2000; ++n)
        list.Add(MakePage(n));
    EXPECT_EQ(list.Capacity(), 6000);
    for (int32_t n = 0; n <= 2000; ++n)
        list.Delete(n);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    // Clear keeps the arrays.
    for (int32_t n = 0; n < 10; ++n)
        list.Add(MakePage(n));
    const int32_t capacity = list.Capacity();
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), capacity);
}
