// Pages read for reading only (PeekPage): a single-user writable plain file is mapped when its
// owner asks for it and its stored pages are shown in place; every other opening reads as
// before. Either way a peek gives
// the bytes GetPage would give (the session's own changes first, other sessions' changes only
// once committed) and fails exactly as GetPage fails, and the generation moves whenever bytes
// shown in place may change or go.
#include "PageTestSupport.h"
#include "engine/storage/DatabaseFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int32_t kA = 1;
constexpr int32_t kB = 2;

uint8_t PeekMarker(TZDBPageManager& pm, int32_t session, int32_t pageNo) {
    return pm.PeekPage(session, pageNo, ptTableRecord)[ZDBPageHeaderSize];
}

// The engine error a call raises (message with its code), or none.
template <typename Call> std::optional<std::string> ErrorOf(Call call) {
    try {
        call();
    } catch (const EZDBException& e) {
        return e.Message();
    }
    return std::nullopt;
}

TEST(PagePeek, OnlyASingleUserWritablePlainFileIsReadInPlace) {
    const TZDBPassword password("secret", 0);
    struct TCase {
        const char* name;
        bool encrypted;
        bool multiUser;
        bool readOnly;
        bool inPlace;
    };
    const TCase cases[] = {
        {"single-user", false, false, false, true},
        {"multi-user", false, true, false, false},
        {"read-only", false, false, true, false},
        {"encrypted", true, false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDiskDatabase db(4096, c.encrypted ? password : TZDBPassword());
        // A new file is single-user and writable too.
        EXPECT_EQ(db.pm->ReadsInPlace(), !c.encrypted);
        const std::vector<int32_t> pages = db.MarkedPages(kA, 10);
        db.pm.reset();
        db.pm = std::make_unique<TZDBDiskPageManager>();
        TZDBPassword given = c.encrypted ? password : TZDBPassword();
        bool multiUser = c.multiUser, repairNeeded = false, readOnly = c.readOnly;
        db.pm->OpenDatabase(db.path, given, multiUser, false, repairNeeded, readOnly);
        EXPECT_FALSE(db.pm->ReadsInPlace()) << "only when asked for";
        EXPECT_EQ(db.pm->StartReadingInPlace(), c.inPlace);
        EXPECT_EQ(db.pm->ReadsInPlace(), c.inPlace);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(PeekMarker(*db.pm, kA, pages[i]), i);
        EXPECT_EQ(db.pm->PagesReadInPlace(), c.inPlace ? 10u : 0u);
        // Pages read in place do not enter the cache; the others are read into it as GetPage
        // reads them.
        EXPECT_EQ(db.pm->Cache().Count() == 0, c.inPlace);
    }
}

TEST(PagePeek, GivesTheSessionsOwnChangesAndOtherwiseTheCommittedPage) {
    TDiskDatabase db;
    const std::vector<int32_t> pages = db.MarkedPages(kA, 4);
    db.Reopen();
    {
        TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kA, pages[1], false, ptTableRecord);
        std::memset(page->Data(), 0xAB, static_cast<size_t>(page->DataSize()));
        page->Dirty = true;
    }
    EXPECT_EQ(PeekMarker(*db.pm, kA, pages[1]), 0xAB);
    EXPECT_EQ(PeekMarker(*db.pm, kB, pages[1]), 1);
    // A page held in the cache is shown as it is held, not read again.
    const TZDBPage* cached = nullptr;
    {
        TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kB, pages[2], false, ptTableRecord);
        cached = page.Page();
    }
    const uint64_t inPlace = db.pm->PagesReadInPlace();
    EXPECT_EQ(db.pm->PeekPage(kB, pages[2], ptTableRecord), cached->Buffer());
    EXPECT_EQ(db.pm->PagesReadInPlace(), inPlace);

    const uint64_t before = db.pm->Generation();
    EXPECT_EQ(PeekMarker(*db.pm, kB, pages[3]), 3);
    EXPECT_EQ(db.pm->Generation(), before) << "a peek changes nothing";
    db.pm->ApplyChanges(kA);
    EXPECT_NE(db.pm->Generation(), before);
    EXPECT_EQ(PeekMarker(*db.pm, kB, pages[1]), 0xAB);
    // And so does the file, seen through the mapping by a manager that holds nothing.
    db.Reopen();
    EXPECT_EQ(PeekMarker(*db.pm, kB, pages[1]), 0xAB);
    EXPECT_EQ(db.pm->PagesReadInPlace(), 1u);
}

TEST(PagePeek, GenerationMovesWhenBytesShownInPlaceMayGo) {
    TDiskDatabase db;
    const std::vector<int32_t> pages = db.MarkedPages(kA, 6);
    db.Reopen();
    EXPECT_EQ(PeekMarker(*db.pm, kA, pages[5]), 5);
    uint64_t generation = db.pm->Generation();

    // The file cut under the last page: that page is no longer touched in place, and reading
    // it fails as a read beyond the end of the file does.
    TZDBDatabaseFile& file = db.pm->Front().File();
    file.SetSize(PageStart(pages[5], db.pageSize));
    EXPECT_NE(db.pm->Generation(), generation);
    const uint64_t inPlace = db.pm->PagesReadInPlace();
    EXPECT_ZDB_ERROR(db.pm->PeekPage(kA, pages[5], ptTableRecord),
                     Format("Cannot read page. It is freed or beyond the end of the file. "
                            "PageNo: %d",
                            {pages[5]}),
                     20153);
    EXPECT_EQ(db.pm->PagesReadInPlace(), inPlace);
    EXPECT_EQ(PeekMarker(*db.pm, kA, pages[4]), 4);

    generation = db.pm->Generation();
    db.pm->RemovePage(kA, pages[4]);
    EXPECT_NE(db.pm->Generation(), generation);

    // Stopping the mapping moves it too; pages are then read the ordinary way.
    generation = db.pm->Generation();
    db.pm->StopReadingInPlace();
    EXPECT_NE(db.pm->Generation(), generation);
    EXPECT_FALSE(db.pm->ReadsInPlace());
    EXPECT_EQ(PeekMarker(*db.pm, kA, pages[3]), 3);
    EXPECT_EQ(db.pm->PagesReadInPlace(), inPlace + 1);
    EXPECT_NE(db.pm->Cache().Find(pages[3]), nullptr);
}

// Every kind of page a read must refuse fails a peek with GetPage's own error, whether the file
// is read in place or not, and is never shown in place.
TEST(PagePeek, UnreadablePagesFailExactlyAsGetPageFails) {
    TDiskDatabase db;
    const std::vector<int32_t> pages = db.MarkedPages(kA, 12);
    int32_t mapPage = 0;
    while (!db.pm->FreeSpace().IsMapPage(mapPage))
        ++mapPage;
    const int32_t typed = pages[3], freed = pages[6], flipped = pages[9];
    db.DamageForReadTests(kA, typed, freed, flipped);
    struct TCase {
        const char* name;
        int32_t pageNo;
        uint16_t type;
    };
    const TCase cases[] = {
        {"stored with another type", typed, ptTableRecord},
        {"freed", freed, ptTableRecord},
        {"freed, any type", freed, ptAny},
        {"beyond the end of the file", 100000, ptAny},
        {"a free-space map page", mapPage, ptAny},
        {"a negative number", -3, ptTableRecord},
    };
    for (const bool inPlace : {true, false}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inPlace ? ", in place" : ", read"));
            db.Reopen();
            db.pm->StopReadingInPlace();
            const std::optional<std::string> expected =
                ErrorOf([&] { db.pm->GetPage(kA, c.pageNo, true, c.type); });
            ASSERT_TRUE(expected.has_value());
            db.Reopen();
            if (!inPlace) db.pm->StopReadingInPlace();
            EXPECT_EQ(ErrorOf([&] { db.pm->PeekPage(kA, c.pageNo, c.type); }), expected);
            EXPECT_EQ(db.pm->PagesReadInPlace(), 0u);
        }
        // A flipped data byte of a plain page is not seen by a read either way.
        EXPECT_EQ(PeekMarker(*db.pm, kA, flipped), 9);
        EXPECT_EQ(db.pm->PagesReadInPlace(), inPlace ? 1u : 0u);
    }
}

TEST(DatabaseFileMapping, HandsOutOnlyBytesBelowTheSizeItKnows) {
    TTempDir dir;
    TZDBDatabaseFile file;
    file.CreateFile(dir.File("mapped.zdb"));
    const std::vector<uint8_t> bytes(100, 'a');
    file.WriteStrict(bytes.data(), 1, 0, 100);
    ASSERT_TRUE(file.MapForReading());
    ASSERT_NE(file.MappedBytes(0, 100), nullptr);
    EXPECT_EQ(file.MappedBytes(0, 100)[99], 'a');
    EXPECT_EQ(file.MappedBytes(0, 101), nullptr);
    EXPECT_EQ(file.MappedBytes(-1, 10), nullptr);

    // Its own writes and growth extend what it hands out; a cut takes it back and moves the
    // epoch, as does closing (which drops the mapping).
    file.WriteStrict(bytes.data(), 1, 200, 100);
    ASSERT_NE(file.MappedBytes(250, 50), nullptr);
    EXPECT_EQ(file.MappedBytes(250, 50)[49], 'a');
    file.SetSize(10000);
    EXPECT_NE(file.MappedBytes(9000, 1000), nullptr);
    uint64_t epoch = file.MappingEpoch();
    file.SetSize(50);
    EXPECT_NE(file.MappingEpoch(), epoch);
    EXPECT_EQ(file.MappedBytes(0, 51), nullptr);
    EXPECT_NE(file.MappedBytes(0, 50), nullptr);
    epoch = file.MappingEpoch();
    file.CloseFile();
    EXPECT_NE(file.MappingEpoch(), epoch);
    EXPECT_FALSE(file.IsMapped());
    EXPECT_EQ(file.MappedBytes(0, 1), nullptr);
}

} // namespace
