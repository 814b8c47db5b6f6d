/*
 * Tests the transacted internal file, which stores one byte stream as a chain of pages: a 10-byte
 * file header comes first in the data area, and each raw page holds a little-endian next-page link
 * at byte 10, with -1 ending the chain. The fixture's writer and page manager are shared by every
 * test, and each commit goes through that manager. ReadBack and the reload helpers open a second
 * reader on the start page, so the check sees the pages and not the writer's state. The tests
 * cover page boundaries, growth and shrinking, rollback, deletion, the closed-file errors,
 * compression and damaged chains or headers.
 */
#include "engine/storage/InternalDBTransactedAccessFile.h"

#include "PageTestSupport.h"
#include "engine/base/Bytes.h"
#include "engine/storage/PageGuard.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every call uses this one session, so Commit and CancelChanges act on all the changes a test
// made.
constexpr int32_t kSession = 3;
// TMapPageManager pages: 256 bytes, 40 of header, so 216 data bytes per page.
constexpr int32_t kData = 216;

// Gives fixed bytes that depend on the seed, with the byte value wrapping at 256; seed 1 gives 1,
// 8, 15 and so on. Different seeds make a stale read fail the comparison.
std::vector<uint8_t> Content(size_t size, uint8_t seed = 1) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

class TransactedFile : public ::testing::Test {
protected:
    void Write(const std::vector<uint8_t>& bytes) {
        file.WriteFile(kSession, bytes.data(), 0, 0, static_cast<int32_t>(bytes.size()));
    }
    std::vector<uint8_t> ReadBack() {
        TZDBInternalDBTransactedAccessFile reader(pm, ptTableMetaData);
        reader.Open(file.StartPage());
        return reader.ReadAll(kSession, true);
    }
    void Commit() { pm.ApplyChanges(kSession); }
    // The raw stored page, as another session or process would read it.
    std::vector<uint8_t>& Stored(int32_t pageNo) { return pm.stored.at(pageNo); }
    // Reads the link straight from the stored bytes, so it checks what was committed and not what
    // is held in a cache.
    int32_t StoredNext(int32_t pageNo) { return zdb::LoadLE<int32_t>(Stored(pageNo).data() + 10); }

    TMapPageManager pm;
    TZDBInternalDBTransactedAccessFile file{pm, ptTableMetaData};
};

} // namespace

// A separate file is created for each size in the same manager, and its own start page is passed
// to the reader.
TEST_F(TransactedFile, ContentSurvivesACommitAtEveryPageBoundary) {
    // Sizes around the ends of the first and second page (10 header bytes come first).
    for (size_t size : {0, 1, 205, 206, 207, 421, 422, 423, 1000}) {
        SCOPED_TRACE(size);
        TZDBInternalDBTransactedAccessFile one(pm, ptTableMetaData);
        one.Create(kSession);
        const std::vector<uint8_t> bytes = Content(size, static_cast<uint8_t>(size));
        one.WriteFile(kSession, bytes.data(), 0, 0, static_cast<int32_t>(size));
        Commit();

        TZDBInternalDBTransactedAccessFile reader(pm, ptTableMetaData);
        reader.Open(one.StartPage());
        EXPECT_EQ(reader.GetSize(kSession), static_cast<int32_t>(size));
        EXPECT_EQ(reader.ReadAll(kSession, true), bytes);
        // Counts the start page, then follows the links until one is -1.
        int32_t pages = 1;
        for (int32_t p = one.StartPage(); StoredNext(p) != -1; p = StoredNext(p))
            ++pages;
        // The 10 header bytes count toward the pages needed. For example, 206 gives
        // (206+10+215)/216 = 1 page, 207 gives 2 pages and 1000 gives 1225/216 = 5 pages.
        EXPECT_EQ(pages, static_cast<int32_t>((size + 10 + kData - 1) / kData));
    }
}

TEST_F(TransactedFile, ANewFileIsOnePageWithAnEmptyHeader) {
    file.Create(kSession);
    Commit();
    const std::vector<uint8_t>& page = Stored(file.StartPage());
    // The page type is at byte 8 of the raw page header.
    EXPECT_EQ(zdb::LoadLE<uint16_t>(page.data() + 8), ptTableMetaData);
    EXPECT_EQ(StoredNext(file.StartPage()), -1);
    // The 10 file-header bytes start at byte 40, where the data area begins. The first byte is 10,
    // the header length, and the rest are zero for an empty file.
    const std::vector<uint8_t> header(page.begin() + 40, page.begin() + 50);
    EXPECT_EQ(header, (std::vector<uint8_t>{10, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Sizes 100, 1000 and 300 need 1, 5 and (310+215)/216 = 2 pages, so shrinking from 1000 to 300
// gives back 3 pages.
TEST_F(TransactedFile, GrowingAndShrinkingKeepTheContentAndReturnSurplusPagesAtCommit) {
    file.Create(kSession);
    Write(Content(100));
    Commit();
    Write(Content(1000, 9)); // 5 pages
    Commit();
    EXPECT_EQ(ReadBack(), Content(1000, 9));
    const size_t usedBefore = pm.used.size();

    Write(Content(300, 4)); // 2 pages
    EXPECT_TRUE(pm.removed.empty()) << "pages go only when the session commits";
    Commit();
    EXPECT_EQ(pm.removed.size(), 3u);
    EXPECT_EQ(pm.used.size(), usedBefore - 3);
    EXPECT_EQ(ReadBack(), Content(300, 4));
}

// The committed 300-byte file takes 2 pages. The 900-byte write grows it to 5 pages, and the
// rollback must free the 3 added pages and leave every stored byte unchanged.
TEST_F(TransactedFile, ARolledBackWriteLeavesTheFileAsItWas) {
    file.Create(kSession);
    Write(Content(300));
    Commit();
    const auto storedBefore = pm.stored;
    const auto usedBefore = pm.used;

    Write(Content(900, 5));
    pm.CancelChanges(kSession);
    EXPECT_EQ(pm.stored, storedBefore);
    EXPECT_EQ(pm.used, usedBefore) << "pages the write added are returned";
    EXPECT_EQ(ReadBack(), Content(300));
}

// Deleting closes the file, and its pages are freed at commit starting from the start page, which
// leaves nothing in use.
TEST_F(TransactedFile, DeleteRemovesEveryPageAtCommit) {
    file.Create(kSession);
    Write(Content(700));
    Commit();
    const int32_t start = file.StartPage();
    file.Delete(kSession, -1);
    EXPECT_FALSE(file.IsOpen());
    Commit();
    EXPECT_TRUE(pm.used.empty());
    EXPECT_EQ(pm.removed.front(), start);
}

// Each case is expected to raise code 30389 with the operation's name inside the message.
TEST_F(TransactedFile, OperationsOnAClosedFileAreRefused) {
    std::vector<uint8_t> buffer(4);
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"SetSize", [&] { file.SetSize(kSession, 1, 0, 1); }},
        {"GetSize", [&] { file.GetSize(kSession); }},
        {"ReadFile", [&] { file.ReadFile(kSession, buffer.data(), true, 1); }},
        {"WriteFile", [&] { file.WriteFile(kSession, buffer.data(), 0, 0, 1); }},
    };
    for (const auto& [name, operation] : cases)
        EXPECT_ZDB_ERROR(operation(),
                         std::string("Cannot perform this operation (") + name +
                             ") on closed internal file",
                         30389);
}

// A second Create reports the existing start page. A read one byte past the 5-byte size is refused
// with the size and the requested count.
TEST_F(TransactedFile, CreatingTwiceAndReadingTooMuchAreRefused) {
    file.Create(kSession);
    EXPECT_ZDB_ERROR(file.Create(kSession),
                     "Cannot create Internal file. File already exists. StartPageNo=" +
                         std::to_string(file.StartPage()),
                     30383);
    Write(Content(5));
    std::vector<uint8_t> buffer(6);
    EXPECT_ZDB_ERROR(file.ReadFile(kSession, buffer.data(), true, 6),
                     "Cannot Read internal file. FileSize=5. ReadSize=6", 30387);
}

// The fourth WriteFile argument selects the algorithm: 1 compresses here, and 9 is refused.
TEST_F(TransactedFile, CompressedContentIsStoredAsOneBlockAndCheckedWhenRead) {
    file.Create(kSession);
    std::vector<uint8_t> bytes(3000, 'a'); // 14 pages plain
    for (size_t i = 0; i < bytes.size(); i += 100)
        bytes[i] = static_cast<uint8_t>(i / 100);
    file.WriteFile(kSession, bytes.data(), 1, 1, static_cast<int32_t>(bytes.size()));
    Commit();
    const TZDBInternalFileInfo info = file.GetInfo(kSession, true);
    EXPECT_EQ(info.Algorithm, 1);
    EXPECT_EQ(info.UncompressedSize, 3000);
    EXPECT_LT(info.StoredSize, kData - 10) << "fits the first page";
    EXPECT_EQ(ReadBack(), bytes);

    // Empty content has nothing to compress and is stored plain.
    file.WriteFile(kSession, bytes.data(), 1, 1, 0);
    EXPECT_EQ(file.GetInfo(kSession, true).Algorithm, 0);
    // An algorithm the engine does not know cannot compress.
    EXPECT_ZDB_ERROR(file.WriteFile(kSession, bytes.data(), 1, 9, 10),
                     "Table file compression error", 20187);

    // Stored bytes that do not decompress.
    file.WriteFile(kSession, bytes.data(), 1, 1, static_cast<int32_t>(bytes.size()));
    Commit();
    // Byte 55 is the sixth byte of the stored block, after the 40-byte page header and the 10-byte
    // file header. The reader uses a fresh manager so it reads this damaged stored page.
    Stored(file.StartPage())[55] ^= 0xFF;
    TMapPageManager fresh;
    fresh.stored = pm.stored;
    TZDBInternalDBTransactedAccessFile reader(fresh, ptTableMetaData);
    reader.Open(file.StartPage());
    EXPECT_ZDB_ERROR(reader.ReadAll(kSession, true),
                     "Table file decompression error. Probably table is corrupted", 20189);
}

// 600 bytes take (610+215)/216 = 3 pages.
TEST_F(TransactedFile, DamagedChainsAndHeadersAreReportedNotFollowed) {
    file.Create(kSession);
    Write(Content(600)); // 3 pages
    Commit();
    const int32_t first = file.StartPage();
    const int32_t second = StoredNext(first);
    const int32_t third = StoredNext(second);
    const auto intact = pm.stored;
    // Read through a manager with an empty cache, as another process would.
    auto reload = [&] {
        TMapPageManager fresh;
        fresh.stored = pm.stored;
        fresh.used = pm.used;
        TZDBInternalDBTransactedAccessFile reader(fresh, ptTableMetaData);
        reader.Open(first);
        reader.ReadAll(kSession, true);
    };

    // The third page points back at the first: a cycle.
    zdb::StoreLE<int32_t>(Stored(third).data() + 10, first);
    EXPECT_NO_THROW(reload()) << "a link after the last needed page is never followed";
    // Once the second page links back to the first, the chain revisits a page before the data is
    // complete. The error names the page whose link closes the cycle.
    zdb::StoreLE<int32_t>(Stored(second).data() + 10, first);
    EXPECT_ZDB_ERROR(reload(),
                     "Invalid internal file page chain. StartPageNo=" + std::to_string(first) +
                         ", PageNo=" + std::to_string(second),
                     30454);

    // The chain ends before the stored size says.
    pm.stored = intact;
    // With only 2 pages, 432-10 = 422 data bytes can be reached, fewer than the stored 600.
    zdb::StoreLE<int32_t>(Stored(second).data() + 10, -1);
    // (The message's format has a stray "%", so its arguments are not filled in.)
    EXPECT_ZDB_ERROR(reload(),
                     "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, "
                     "Count=%d Arguments are invalid!",
                     30388);

    // A header that is not 10 bytes long, and an uncompressed file whose two sizes differ.
    pm.stored = intact;
    // Byte 40 is the header-length byte, which must be 10.
    Stored(first)[40] = 9;
    EXPECT_ZDB_ERROR(reload(), "Invalid internal file header. StartPageNo=" + std::to_string(first),
                     30455);
    pm.stored = intact;
    // Overwrites one of the stored sizes, at file-header offset 5, so it disagrees with the 600
    // held in the other size.
    zdb::StoreLE<int32_t>(Stored(first).data() + 45, 599);
    EXPECT_ZDB_ERROR(reload(), "Invalid internal file header. StartPageNo=" + std::to_string(first),
                     30455);
}
