// The memory and temporary page managers: numbering, reuse of freed numbers (cleared again),
// pages kept in memory up to the limit and in a temporary file beyond it, page contents through
// commits, rollbacks and cache eviction, the refusal of pages not in use, and the memory page
// manager's stream form.
#include "PageTestSupport.h"
#include "engine/base/Bytes.h"
#include "engine/base/ZDBMemoryStream.h"
#include "engine/storage/MemoryPageManager.h"
#include "engine/storage/PageGuard.h"
#include "engine/storage/TemporaryPageManager.h"
#include "platform/os/OSFileSystem.h"

#include <gtest/gtest.h>

namespace {

// kA makes every change, and kB only reads, so the reads come from another session than the one
// that wrote.
constexpr int32_t kA = 1;
constexpr int32_t kB = 2;

// Managers whose cache holds nothing once pages are put back, so that every read goes to
// their storage.
template <typename Base> class TUncached : public Base {
public:
    // A cache capacity of zero is set at construction, so no page stays cached once it is put
    // back. The arguments are forwarded by value to the base constructor.
    template <typename... Args> explicit TUncached(Args... args) : Base(args...) {
        this->SetCacheCapacity(0);
    }
};

// Adds a page of the session, fills it with a marker and releases it.
int32_t AddMarked(TZDBPageManager& pm, int32_t session, uint8_t marker) {
    TZDBPageGuard page = TZDBPageGuard::Add(pm, session, ptTableIndex);
    std::memset(page->Data(), marker, static_cast<size_t>(page->DataSize()));
    return page->PageNo;
}

// The marker a page holds, checked over the whole page.
int Marker(TZDBPageManager& pm, int32_t session, int32_t pageNo) {
    // If any byte differs from the first it returns -1, so a page written only in part cannot pass
    // as a marker value between 0 and 255.
    TZDBPageGuard page = TZDBPageGuard::Get(pm, session, pageNo, false, ptTableIndex);
    const uint8_t* data = page->Data();
    for (int32_t i = 1; i < page->DataSize(); ++i)
        if (data[i] != data[0]) return -1;
    return data[0];
}

void Change(TZDBPageManager& pm, int32_t session, int32_t pageNo, uint8_t marker) {
    TZDBPageGuard page = TZDBPageGuard::Get(pm, session, pageNo, false, ptTableIndex);
    std::memset(page->Data(), marker, static_cast<size_t>(page->DataSize()));
    // The page is marked as changed; the test at 470 then expects the new marker after
    // ApplyChanges.
    page->Dirty = true;
}

} // namespace

// Five pages take numbers 0 to 4. Numbers 3 and 1 are freed in that order, yet the next additions
// get 1 then 3, lowest first, and only then the new number 5. Pages never freed keep their
// markers, giving {10, 21, 12, 23, 14, 25}.
TEST(TZDBMemoryPageManager, PagesAreAllDataNumberedFromZeroAndFreedNumbersComeBackLowestFirst) {
    TZDBMemoryPageManager pm;
    EXPECT_EQ(pm.PageSize(), 4096);
    EXPECT_EQ(pm.HeaderSize(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(AddMarked(pm, kA, static_cast<uint8_t>(10 + i)), i);
    pm.ApplyChanges(kA);
    // Five pages already give a capacity of 50, and 51 pages give 100 in the test below, so
    // capacity grows in steps of 50.
    EXPECT_EQ(pm.Capacity(), 50);
    pm.RemovePage(kA, 3);
    pm.RemovePage(kA, 1);
    pm.ApplyChanges(kA);
    EXPECT_EQ(pm.PagesInUse(), 3);
    EXPECT_EQ(AddMarked(pm, kA, 21), 1);
    EXPECT_EQ(AddMarked(pm, kA, 23), 3);
    EXPECT_EQ(AddMarked(pm, kA, 25), 5);
    pm.ApplyChanges(kA);
    EXPECT_EQ(pm.GetPageCount(), 6);
    const std::vector<int> expected = {10, 21, 12, 23, 14, 25};
    for (int32_t n = 0; n < 6; ++n)
        EXPECT_EQ(Marker(pm, kB, n), expected[n]) << "page " << n;
}

// Adding the 51st page doubles the capacity to 100 while the first 50 pages keep their markers.
TEST(TZDBMemoryPageManager, GrowsFiftyPagesAtATimeAndKeepsWhatWasWritten) {
    TUncached<TZDBMemoryPageManager> pm;
    for (int i = 0; i < 51; ++i)
        AddMarked(pm, kA, static_cast<uint8_t>(i));
    pm.ApplyChanges(kA);
    EXPECT_EQ(pm.Capacity(), 100);
    for (int32_t n = 0; n < 51; ++n)
        ASSERT_EQ(Marker(pm, kB, n), n);
    // A number freed and handed out again starts empty.
    pm.RemovePage(kA, 7);
    pm.ApplyChanges(kA);
    {
        TZDBPageGuard page = TZDBPageGuard::Add(pm, kA, ptTableIndex);
        EXPECT_EQ(page->PageNo, 7);
        // The page held marker 7 before it was freed, and the reused number must read 0.
        EXPECT_EQ(page->Data()[0], 0);
    }
    pm.ApplyChanges(kA);
    EXPECT_EQ(Marker(pm, kB, 7), 0);
}

// Number 1 was never added and number 0 was freed, and both are refused with error 10392. Writing
// page 0 directly through InternalWritePage is refused with error 10393.
TEST(TZDBMemoryPageManager, PagesNotInUseAreRefused) {
    TUncached<TZDBMemoryPageManager> pm;
    AddMarked(pm, kA, 1);
    pm.ApplyChanges(kA);
    EXPECT_ZDB_ERROR(TZDBPageGuard::Get(pm, kA, 1, false, ptAny), "Not released page is allocated",
                     10392);
    pm.RemovePage(kA, 0);
    pm.ApplyChanges(kA);
    EXPECT_ZDB_ERROR(TZDBPageGuard::Get(pm, kA, 0, false, ptAny), "Not released page is allocated",
                     10392);
    TZDBPage page(&pm, 4096, 0);
    page.PageNo = 0;
    page.AllocateBuffer();
    EXPECT_ZDB_ERROR(pm.InternalWritePage(page), "Not released page is allocated", 10393);
}

// Page 1 is added and then cancelled, which frees its number: pages in use fall back to 1 and the
// next page added gets 1 again.
TEST(TZDBMemoryPageManager, ARolledBackPageGivesItsNumberBack) {
    TZDBMemoryPageManager pm;
    AddMarked(pm, kA, 1);
    pm.ApplyChanges(kA);
    EXPECT_EQ(AddMarked(pm, kA, 2), 1);
    pm.CancelChanges(kA);
    EXPECT_EQ(pm.PagesInUse(), 1);
    EXPECT_EQ(AddMarked(pm, kA, 3), 1);
}

// With a limit of 3, pages 0 to 2 stay in memory and no file exists. Pages 3 to 7 go to a file
// whose name's last part starts with "ZDB". Because file pages count from the limit, the file
// holds at least the 5 pages 3 to 7. The file is gone once the manager is destroyed.
TEST(TZDBTemporaryPageManager, PagesBeyondTheMemoryLimitGoToATemporaryFileDeletedWithTheManager) {
    std::string fileName;
    {
        TUncached<TZDBTemporaryPageManager> pm(false, 3);
        EXPECT_EQ(pm.PageSize(), 4096);
        EXPECT_EQ(pm.HeaderSize(), 0);
        for (int i = 0; i < 3; ++i)
            AddMarked(pm, kA, static_cast<uint8_t>(i));
        pm.ApplyChanges(kA);
        EXPECT_EQ(pm.FileName(), "") << "no file while the pages fit in memory";
        for (int i = 3; i < 8; ++i)
            EXPECT_EQ(AddMarked(pm, kA, static_cast<uint8_t>(i)), i);
        pm.ApplyChanges(kA);
        fileName = pm.FileName();
        ASSERT_NE(fileName, "");
        EXPECT_EQ(fileName.rfind("ZDB"), fileName.find_last_of('/') + 1);
        EXPECT_TRUE(OSFileExists(fileName));
        EXPECT_GE(FileSize(fileName), 5 * 4096) << "file pages are numbered from the limit";
        for (int32_t n = 0; n < 8; ++n)
            ASSERT_EQ(Marker(pm, kB, n), n);
        // A file page changed and committed is read back changed.
        Change(pm, kA, 6, 0x66);
        pm.ApplyChanges(kA);
        EXPECT_EQ(Marker(pm, kB, 6), 0x66);
        EXPECT_EQ(pm.GetPageCount(), 8);
    }
    EXPECT_FALSE(OSFileExists(fileName));
}

// With a limit of 2, page 1 is in memory and page 4 is in the file, and once freed both numbers
// are reused before 6 is given out. The file does not grow for page 6, because it had already
// grown by more than one page.
TEST(TZDBTemporaryPageManager, FreedNumbersAreUsedAgainBeforeTheFileGrows) {
    TUncached<TZDBTemporaryPageManager> pm(false, 2);
    for (int i = 0; i < 6; ++i)
        AddMarked(pm, kA, static_cast<uint8_t>(i));
    pm.ApplyChanges(kA);
    const int64_t size = FileSize(pm.FileName());
    pm.RemovePage(kA, 1);
    pm.RemovePage(kA, 4);
    pm.ApplyChanges(kA);
    EXPECT_EQ(pm.PagesInUse(), 4);
    EXPECT_EQ(AddMarked(pm, kA, 0x41), 1) << "a memory page";
    EXPECT_EQ(AddMarked(pm, kA, 0x44), 4) << "a file page";
    EXPECT_EQ(AddMarked(pm, kA, 0x46), 6);
    pm.ApplyChanges(kA);
    EXPECT_EQ(FileSize(pm.FileName()), size) << "room was made for more than one page";
    const std::vector<int> expected = {0, 0x41, 2, 3, 0x44, 5, 0x46};
    for (int32_t n = 0; n < 7; ++n)
        EXPECT_EQ(Marker(pm, kB, n), expected[n]) << "page " << n;
}

// With the first argument true, 60 pages over a limit of 2 all stay in memory and no file is made.
TEST(TZDBTemporaryPageManager, AMemoryOnlyManagerNeverMakesAFile) {
    TUncached<TZDBTemporaryPageManager> pm(true, 2);
    for (int i = 0; i < 60; ++i)
        AddMarked(pm, kA, static_cast<uint8_t>(i));
    pm.ApplyChanges(kA);
    EXPECT_EQ(pm.FileName(), "");
    EXPECT_EQ(pm.PagesInUse(), 60);
    for (int32_t n = 0; n < 60; ++n)
        ASSERT_EQ(Marker(pm, kB, n), n);
}

// With a limit of 1, page 0 is in memory and page 1 is in the file. Cancelled page 2 and removed
// pages 0 and 1 are all refused with error 10392 afterwards, and the count in use falls to 0.
TEST(TZDBTemporaryPageManager, RolledBackAndFreedPagesAreNoLongerInUse) {
    TUncached<TZDBTemporaryPageManager> pm(false, 1);
    AddMarked(pm, kA, 1);
    AddMarked(pm, kA, 2);
    pm.ApplyChanges(kA);
    EXPECT_EQ(AddMarked(pm, kA, 3), 2);
    pm.CancelChanges(kA);
    EXPECT_EQ(pm.PagesInUse(), 2);
    EXPECT_ZDB_ERROR(TZDBPageGuard::Get(pm, kA, 2, false, ptAny), "Not released page is allocated",
                     10392);
    pm.RemovePage(kA, 0);
    pm.RemovePage(kA, 1);
    pm.ApplyChanges(kA);
    EXPECT_EQ(pm.PagesInUse(), 0);
    EXPECT_ZDB_ERROR(TZDBPageGuard::Get(pm, kA, 0, false, ptAny), "Not released page is allocated",
                     10392);
    EXPECT_ZDB_ERROR(TZDBPageGuard::Get(pm, kA, 1, false, ptAny), "Not released page is allocated",
                     10392);
}

// With a limit of 1, page 2 is a file page that held 0x72. After it is freed and handed out again,
// it is released unwritten, and a read from kB must find zeros.
TEST(TZDBTemporaryPageManager, AFilePageNumberUsedAgainStartsAsZeros) {
    TUncached<TZDBTemporaryPageManager> pm(false, 1);
    for (int i = 0; i < 3; ++i)
        AddMarked(pm, kA, static_cast<uint8_t>(0x70 + i));
    pm.ApplyChanges(kA);
    pm.RemovePage(kA, 2);
    pm.ApplyChanges(kA);
    // Another session reads the new number's page before the adding session writes it.
    TZDBPageGuard added = TZDBPageGuard::Add(pm, kA, ptTableIndex);
    ASSERT_EQ(added->PageNo, 2);
    added.Release();
    EXPECT_EQ(Marker(pm, kB, 2), 0) << "not the freed page's bytes";
    pm.ApplyChanges(kA);
}

// Setting 40960 bytes gives a limit of 40960 / 4096 = 10 pages. Setting 0 makes the manager
// measure the value, which stays the same on a second read and lies within a quarter of a tenth of
// the available memory. The limit is then the measured value divided by 4096, and never below 1.
TEST(TZDBTemporaryPageManager, TheDefaultLimitIsTheEngineTemporaryMemory) {
    TZDBMemoryManager& memory = TZDBMemoryManager::Instance();
    memory.SetTemporaryMemory(40960);
    EXPECT_EQ(TZDBTemporaryPageManager(false).MemoryPageLimit(), 10);
    memory.SetTemporaryMemory(0);
    // Measured once, a tenth of the available memory.
    const int64_t measured = memory.TemporaryMemory();
    EXPECT_EQ(memory.TemporaryMemory(), measured);
    EXPECT_NEAR(double(measured), double(memory.AvailableMemory()) / 10, double(measured) / 4);
    EXPECT_EQ(TZDBTemporaryPageManager(false).MemoryPageLimit(),
              std::max<int64_t>(1, measured / 4096));
}

// After 60 pages with page 7 freed, the stream holds capacity 100, highest page 59, growth step
// 50, a 16-bit page size of 4096 at offset 12, and 59 pages in use. Loading it back restores every
// page except 7, which is refused, and the next pages added get 7, then 60.
TEST(TZDBMemoryPageManager, WritesItselfToAStreamAndReadsItselfBack) {
    TZDBMemoryPageManager pm;
    for (int i = 0; i < 60; ++i)
        AddMarked(pm, kA, static_cast<uint8_t>(i));
    pm.ApplyChanges(kA);
    pm.RemovePage(kA, 7);
    pm.ApplyChanges(kA);
    TZDBMemoryStream stream;
    pm.SaveToStream(stream);
    // Header, the bits of 100 pages (count, set count, 13 bytes), the pages.
    ASSERT_EQ(stream.GetSize(), 20 + 8 + 13 + 100 * 4096);
    const uint8_t* bytes = stream.Memory();
    EXPECT_EQ(zdb::LoadLE<int32_t>(bytes), 100);    // capacity
    EXPECT_EQ(zdb::LoadLE<int32_t>(bytes + 4), 59); // highest page
    EXPECT_EQ(zdb::LoadLE<int32_t>(bytes + 8), 50); // growth step
    EXPECT_EQ(zdb::LoadLE<int16_t>(bytes + 12), 4096);
    EXPECT_EQ(zdb::LoadLE<int32_t>(bytes + 16), 59); // pages in use

    TUncached<TZDBMemoryPageManager> back;
    stream.SetPosition(0);
    back.LoadFromStream(stream);
    EXPECT_EQ(back.GetPageCount(), 60);
    EXPECT_EQ(back.PagesInUse(), 59);
    for (int32_t n = 0; n < 60; ++n)
        if (n != 7) {
            ASSERT_EQ(Marker(back, kB, n), n);
        }
    EXPECT_ZDB_ERROR(TZDBPageGuard::Get(back, kB, 7, false, ptAny),
                     "Not released page is allocated", 10392);
    EXPECT_EQ(AddMarked(back, kA, 0x77), 7) << "the freed number comes back first";
    EXPECT_EQ(AddMarked(back, kA, 0x78), 60);
}

// Each case changes one header field of a good two-page stream. That stream has capacity 50, so a
// highest page of 50 is out of range, and it has 2 pages in use, so 3 is wrong. Every case must
// fail with error 10419 before the manager takes any page. A stream one byte short must throw, and
// a manager that already holds pages must refuse to load.
TEST(TZDBMemoryPageManager, ADamagedStreamIsRefusedBeforeAnythingIsTaken) {
    TZDBMemoryPageManager pm;
    AddMarked(pm, kA, 1);
    AddMarked(pm, kA, 2);
    pm.ApplyChanges(kA);
    TZDBMemoryStream good;
    pm.SaveToStream(good);
    struct Case {
        const char* name;
        size_t offset;
        int32_t value;
        std::string message;
    } cases[] = {
        {"capacity beyond the stream", 0, 1000,
         "Invalid memory page manager data: page capacity 1000"},
        {"negative capacity", 0, -1, "Invalid memory page manager data: page capacity -1"},
        {"highest page beyond the capacity", 4, 50,
         "Invalid memory page manager data: highest page 50"},
        {"page size", 12, 512, "Invalid memory page manager data: page size 512"},
        {"pages in use", 16, 3, "Invalid memory page manager data: pages in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZDBMemoryStream damaged;
        damaged.Write(good.Memory(), static_cast<int32_t>(good.GetSize()));
        // The page size at offset 12 is stored in 16 bits, so only those two bytes are
        // overwritten.
        if (c.offset == 12)
            zdb::StoreLE<int16_t>(const_cast<uint8_t*>(damaged.Memory()) + c.offset,
                                  static_cast<int16_t>(c.value));
        else
            zdb::StoreLE<int32_t>(const_cast<uint8_t*>(damaged.Memory()) + c.offset, c.value);
        damaged.SetPosition(0);
        TZDBMemoryPageManager back;
        EXPECT_ZDB_ERROR(back.LoadFromStream(damaged), c.message, 10419);
        EXPECT_EQ(back.GetPageCount(), 0);
    }
    TZDBMemoryStream cut;
    cut.Write(good.Memory(), static_cast<int32_t>(good.GetSize() - 1));
    cut.SetPosition(0);
    TZDBMemoryPageManager back;
    EXPECT_THROW(back.LoadFromStream(cut), EZDBException);
    EXPECT_EQ(back.GetPageCount(), 0);
    EXPECT_ZDB_ERROR(pm.LoadFromStream(good),
                     "Invalid memory page manager data: the manager holds pages already", 10419);
}
