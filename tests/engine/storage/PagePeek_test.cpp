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

// ReadStoredData: ranges of the data areas of a run of pages, read with one call straight into
// the caller's memory; refused (false) whenever the session would not see the stored page or a
// page fails a read's checks, so that the caller's page by page read decides.
TEST(PageStoredData, ReadsRangesOfTheRunsDataAreasStraightIntoTheCallersMemory) {
    TDiskDatabase db;
    const std::vector<int32_t> pages = db.MarkedPages(kA, 8);
    for (size_t i = 1; i < pages.size(); ++i)
        ASSERT_EQ(pages[i], pages[0] + static_cast<int32_t>(i)) << "a new file's pages follow";
    const int64_t data = db.pageSize - ZDBPageHeaderSize;
    // Every byte of page i's data area is i: a byte read tells the page it came from.
    std::vector<uint8_t> a(100), b(50), c(static_cast<size_t>(2 * data));
    const TZDBDataPiece pieces[] = {
        {10, 100, a.data()}, {data - 20, 50, b.data()}, {3 * data + 5, 2 * data, c.data()}};
    const auto check = [&](const TZDBDataPiece& piece, const std::vector<uint8_t>& got) {
        for (int64_t k = 0; k < piece.Size; ++k)
            if (got[static_cast<size_t>(k)] != (piece.From + k) / data) {
                ADD_FAILURE() << "byte " << piece.From + k;
                return;
            }
    };
    const auto read = [&](int32_t session) {
        return db.pm->ReadStoredData(session, pages[0], pieces, 3, ptTableRecord);
    };
    db.Reopen();
    ASSERT_TRUE(read(kA));
    check(pieces[0], a);
    check(pieces[1], b);
    check(pieces[2], c);
    EXPECT_EQ(db.pm->PagesReadStored(), 6u) << "the run ends with the last byte wanted";
    EXPECT_EQ(db.pm->Cache().Count(), 0) << "nothing is cached";

    // The session's own change, a cached page: not the stored bytes the call would read.
    {
        TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kA, pages[4], false, ptTableRecord);
        page->Data()[0] = 0xEE;
        page->Dirty = true;
    }
    EXPECT_FALSE(read(kA));
    ASSERT_TRUE(read(kB)) << "another session sees the stored page";
    check(pieces[2], c);
    db.pm->CancelChanges(kA);
    { TZDBPageGuard page = TZDBPageGuard::Get(*db.pm, kB, pages[5], false, ptTableRecord); }
    EXPECT_FALSE(read(kB));

    // Refused: a file not read in place, pieces out of order or empty, a run past the end.
    db.Reopen();
    const TZDBDataPiece backwards[] = {{200, 10, a.data()}, {100, 10, b.data()}};
    const TZDBDataPiece empty[] = {{0, 0, a.data()}};
    EXPECT_FALSE(db.pm->ReadStoredData(kA, pages[0], backwards, 2, ptTableRecord));
    EXPECT_FALSE(db.pm->ReadStoredData(kA, pages[0], empty, 1, ptTableRecord));
    EXPECT_FALSE(db.pm->ReadStoredData(kA, pages[7], pieces, 3, ptTableRecord));
    EXPECT_FALSE(db.pm->ReadStoredData(kA, pages[0], pieces, 3, ptTableIndex)) << "mistyped";
    db.pm->StopReadingInPlace();
    EXPECT_FALSE(read(kA));
    EXPECT_EQ(db.pm->PagesReadStored(), 0u) << "counted since the reopen";
}

TEST(PageStoredData, RefusesARunHoldingAPageAReadRefuses) {
    TDiskDatabase db;
    const std::vector<int32_t> pages = db.MarkedPages(kA, 12);
    const int32_t typed = pages[3], freed = pages[6], flipped = pages[9];
    db.DamageForReadTests(kA, typed, freed, flipped);
    db.Reopen();
    const int64_t data = db.pageSize - ZDBPageHeaderSize;
    std::vector<uint8_t> bytes(static_cast<size_t>(2 * data));
    const TZDBDataPiece twoPages[] = {{0, 2 * data, bytes.data()}};
    for (const int32_t bad : {typed, freed})
        EXPECT_FALSE(db.pm->ReadStoredData(kA, bad - 1, twoPages, 1, ptTableRecord)) << bad;
    // A plain page keeps no CRC: a flipped byte is read as GetPage reads it.
    EXPECT_TRUE(db.pm->ReadStoredData(kA, flipped - 1, twoPages, 1, ptTableRecord));
    EXPECT_EQ(db.pm->PagesReadStored(), 2u);
}

TEST(DatabaseFileMapping, HandsOutOnlyBytesBelowTheSizeItKnows) {
    TTestTempDir dir;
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
