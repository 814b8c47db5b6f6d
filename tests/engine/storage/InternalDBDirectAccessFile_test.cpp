/*
 * Tests the internal file that stores bytes across a chain of pages of one page type, reached by
 * its start page. Each test builds the file through the fixture, commits it with the system
 * session, then opens it with a fresh handle. The checks cover how the stored size maps to pages
 * and usable bytes, where each position lands in the raw database file, which calls are refused
 * and with which messages, byte locks seen by a second page manager, and page reuse after delete.
 * The encrypted fixture shows these pages are still written unencrypted.
 */
#include "engine/storage/InternalDBDirectAccessFile.h"

#include "PageTestSupport.h"
#include "engine/base/Bytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr uint16_t kPageSize = 512;
// The first page also carries the 10-byte file header, so it holds only 462 data bytes; two pages
// hold 462 + 472 = 934.
constexpr int32_t kData = kPageSize - 40; // 472 data bytes per page

class DirectFile : public ::testing::Test {
protected:
    // The default empty password gives an unencrypted database; EncryptedDirectFile passes a real
    // one through this constructor.
    explicit DirectFile(const TZDBPassword& password = {}) : db(kPageSize, password) {}

    // A committed file of `size` bytes; returns its start page.
    int32_t NewFile(int32_t size, uint16_t type = ptTableLocks) {
        // The creating handle is dropped on return, so tests always go through Open and read the
        // chain back from the stored pages.
        TZDBInternalDBDirectAccessFile file(*db.pm, type);
        file.Create(size);
        // Without this commit the pages would not yet be in the file that Open and the raw byte
        // reads look at.
        db.pm->ApplyChanges(TZDBPageManager::SystemSession);
        return file.StartPage();
    }
    // Offset 40 is the first byte after the page header, and offset 10 holds the next-page link,
    // as the tests below show.
    int64_t FilePosition(int32_t pageNo, int32_t offset) {
        return PageStart(pageNo, kPageSize) + offset;
    }

    TDiskDatabase db;
};

} // namespace

TEST_F(DirectFile, PagesAndUsableSizeFollowTheStoredSize) {
    struct TCase {
        int32_t size;
        size_t pages;
        int32_t usable;
    };
    // One page has room for 462 bytes after the 10-byte header; a file on one page may use all
    // of them whatever its size.
    for (const TCase& c : {TCase{0, 1, 462}, TCase{100, 1, 462}, TCase{462, 1, 462},
                           TCase{463, 2, 463}, TCase{934, 2, 934}, TCase{935, 3, 935}}) {
        SCOPED_TRACE(c.size);
        // Every case creates a new file in the same database, so start pages differ from case to
        // case.
        const int32_t start = NewFile(c.size);
        TZDBInternalDBDirectAccessFile file(*db.pm, ptTableLocks);
        file.Open(start);
        EXPECT_EQ(file.Pages().size(), c.pages);
        // Size 463 needs 473 bytes with the header, one more than a page holds, so it takes two
        // pages, and its usable size is then exactly the stored size.
        EXPECT_EQ(file.UsableSize(), c.usable);
        EXPECT_EQ(file.GetSize(), c.size);
        for (int32_t pageNo : file.Pages())
            EXPECT_EQ(db.StoredPageType(pageNo), ptTableLocks);
    }
}

TEST_F(DirectFile, BytesLandWhereThePositionSaysAcrossPages) {
    const int32_t start = NewFile(934); // 934 + 10 fills two pages exactly
    TZDBInternalDBDirectAccessFile file(*db.pm, ptTableLocks);
    file.Open(start);
    // The second page comes from the chain and need not follow the start page.
    const int32_t second = file.Pages()[1];

    std::vector<uint8_t> bytes(600);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 3 + 1);
    // Positions 300..461 fill the rest of the first page (162 bytes), so bytes[162] lands at
    // position 462.
    file.DirectWriteBuffer(bytes.data(), 600, 300);
    std::vector<uint8_t> back(600);
    EXPECT_EQ(file.DirectReadBuffer(back.data(), 600, 300), 600);
    EXPECT_EQ(back, bytes);
    // Position 462 is the first data byte of the second page; position 933, the file's last
    // byte, is the last byte of that page.
    EXPECT_EQ(ReadFileBytes(db.path, FilePosition(second, 40), 1)[0], bytes[162]);
    const uint8_t last = 0xA5;
    // Position 933 is 471 bytes into the second page's data, so it sits at page offset 40 + 471 =
    // 511, the page's last byte.
    file.DirectWriteBuffer(&last, 1, 933);
    EXPECT_EQ(ReadFileBytes(db.path, FilePosition(second, kPageSize - 1), 1)[0], last);

    // A read is cut where the chain ends.
    EXPECT_EQ(file.DirectReadBuffer(back.data(), 100, 900), 34);
}

TEST_F(DirectFile, WritingPastTheEndAndSeekingBeyondTheFileAreRefused) {
    const int32_t start = NewFile(600);
    TZDBInternalDBDirectAccessFile file(*db.pm, ptTableLocks);
    file.Open(start);
    std::vector<uint8_t> bytes(10);
    // 595 + 6 = 601 runs past size 600; the five-byte write on the next line ends exactly at 600
    // and is allowed.
    EXPECT_ZDB_ERROR(file.DirectWriteBuffer(bytes.data(), 6, 595),
                     "Cannot write after end of file. FileSize=600. Position=595, Count=6", 20158);
    file.DirectWriteBuffer(bytes.data(), 5, 595);
    EXPECT_ZDB_ERROR(file.DirectReadBuffer(bytes.data(), 1, 601),
                     "Seek position bigger then file size. FileSize=600. Position=601", 20159);
    // A lock position equal to the size is already out of range; the region below ends at 590 + 11
    // - 1 = 600 and is reported as that position.
    EXPECT_ZDB_ERROR(file.LockByte(600),
                     "Seek position bigger then file size. FileSize=600. Position=600", 20159);
    EXPECT_ZDB_ERROR(file.IsRegionLocked(590, 11),
                     "Seek position bigger then file size. FileSize=600. Position=600", 20159);
}

TEST_F(DirectFile, OperationsOnAClosedFileAreRefused) {
    TZDBInternalDBDirectAccessFile file(*db.pm, ptTableLocks);
    uint8_t byte = 0;
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"GetSize", [&] { file.GetSize(); }},
        {"DirectReadBuffer", [&] { file.DirectReadBuffer(&byte, 1, 0); }},
        {"DirectWriteBuffer", [&] { file.DirectWriteBuffer(&byte, 1, 0); }},
        {"LockFile", [&] { file.LockFile(); }},
        {"UnlockFile", [&] { file.UnlockFile(); }},
        {"LockByte", [&] { file.LockByte(0); }},
        {"UnlockByte", [&] { file.UnlockByte(0); }},
        {"IsByteLocked", [&] { file.IsByteLocked(0); }},
        {"IsRegionLocked", [&] { file.IsRegionLocked(0, 1); }},
    };
    // The message names the refused operation, so one loop covers every case.
    for (const auto& [name, operation] : cases)
        EXPECT_ZDB_ERROR(operation(),
                         std::string("Cannot perform this operation (") + name +
                             ") on closed internal file",
                         20156);
    file.Create(10);
    // Create leaves the handle open, so a second Create is refused and names the existing start
    // page.
    EXPECT_ZDB_ERROR(file.Create(10),
                     "Cannot create Internal file. File already exists. StartPageNo=" +
                         std::to_string(file.StartPage()),
                     20157);
}

TEST_F(DirectFile, AFileOfAnotherTypeOrWithABrokenChainIsRefused) {
    const int32_t start = NewFile(1000); // three pages
    TZDBInternalDBDirectAccessFile sessions(*db.pm, ptActiveSessionList);
    EXPECT_ZDB_ERROR(sessions.Open(start), "Invalid PageType found: 7 but wanted: 5", 20155);

    TZDBInternalDBDirectAccessFile file(*db.pm, ptTableLocks);
    file.Open(start);
    const int32_t second = file.Pages()[1];
    // The second page links back to the first.
    WriteFileInt32(db.path, FilePosition(second, 10), start);
    EXPECT_ZDB_ERROR(file.Open(start),
                     "Invalid internal file page chain. StartPageNo=" + std::to_string(start) +
                         ", PageNo=" + std::to_string(second),
                     30454);
    // A failed Open leaves the handle closed, even though it was open before the call.
    EXPECT_FALSE(file.IsOpen());
    // ... or ends a page early.
    WriteFileInt32(db.path, FilePosition(second, 10), -1);
    EXPECT_ZDB_ERROR(file.Open(start),
                     "Invalid internal file page chain. StartPageNo=" + std::to_string(start) +
                         ", PageNo=" + std::to_string(second),
                     30454);
    // A negative stored size.
    WriteFileInt32(db.path, FilePosition(start, 41), -5);
    EXPECT_ZDB_ERROR(file.Open(start),
                     "Invalid internal file header. StartPageNo=" + std::to_string(start), 30455);
}

TEST_F(DirectFile, ByteLocksAreSeenByOtherHandlesAcrossPages) {
    const int32_t start = NewFile(900);
    db.Reopen(true);
    // A second page manager on the same file takes its locks through a separate handle.
    std::unique_ptr<TZDBDiskPageManager> other = db.Open(true);
    TZDBInternalDBDirectAccessFile mine(*db.pm, ptTableLocks);
    TZDBInternalDBDirectAccessFile theirs(*other, ptTableLocks);
    mine.Open(start);
    theirs.Open(start);

    // Position 470 is past the first page's 462 data bytes.
    ASSERT_TRUE(mine.LockByte(470)); // on the second page
    EXPECT_FALSE(theirs.LockByte(470));
    EXPECT_TRUE(theirs.IsByteLocked(470));
    EXPECT_TRUE(theirs.IsRegionLocked(400, 100)) << "a region over both pages";
    EXPECT_FALSE(theirs.IsRegionLocked(0, 470));
    EXPECT_FALSE(theirs.IsRegionLocked(471, 400));
    // A zero-length region never counts as locked.
    EXPECT_FALSE(theirs.IsRegionLocked(470, 0));
    EXPECT_TRUE(mine.IsByteLocked(470)) << "a probe never drops the handle's own lock";
    EXPECT_FALSE(theirs.LockByte(470));
    ASSERT_TRUE(mine.UnlockByte(470));
    EXPECT_TRUE(theirs.LockByte(470));
    EXPECT_TRUE(theirs.UnlockByte(470));

    // The file lock is the first byte of the first page's header.
    ASSERT_TRUE(mine.LockFile());
    EXPECT_FALSE(theirs.LockFile());
    TOSFile raw;
    ASSERT_EQ(raw.Open(db.path, TOSAccess::ReadWrite, TOSShare::ReadWrite), 0);
    // A plain OS handle is refused too, so the file lock is a real range lock on that byte.
    EXPECT_NE(raw.LockRange(FilePosition(start, 0), 1), 0);
    EXPECT_TRUE(mine.UnlockFile());
    EXPECT_TRUE(theirs.LockFile());
    EXPECT_TRUE(theirs.UnlockFile());
}

TEST_F(DirectFile, DeleteFreesThePagesAtTheSystemCommit) {
    const int32_t start = NewFile(1000);
    TZDBInternalDBDirectAccessFile file(*db.pm, ptTableLocks);
    file.Open(start);
    const std::vector<int32_t> pages = file.Pages();
    // The pages are freed only when the following commit runs.
    file.Delete(-1);
    EXPECT_FALSE(file.IsOpen());
    db.pm->ApplyChanges(TZDBPageManager::SystemSession);
    for (int32_t pageNo : pages)
        EXPECT_EQ(ReadFileInt32(db.path, FilePosition(pageNo, 4)), TZDBPageHeader::InvalidStamp);
    // A new file of the same size gets the same start page.
    EXPECT_EQ(NewFile(1000), start) << "the freed pages are handed out again";
}

class EncryptedDirectFile : public DirectFile {
protected:
    EncryptedDirectFile() : DirectFile(TZDBPassword("secret", 0)) {}
};

TEST_F(EncryptedDirectFile, PagesAreStoredPlainSoOtherProcessesCanReadThem) {
    const int32_t start = NewFile(100);
    const std::vector<uint8_t> header = ReadFileBytes(db.path, FilePosition(start, 40), 10);
    // The first byte is 10, then the size 100 as a little-endian int32 from offset 41.
    EXPECT_EQ(header, (std::vector<uint8_t>{10, 100, 0, 0, 0, 0, 0, 0, 0, 0}));
    TZDBInternalDBDirectAccessFile file(*db.pm, ptTableLocks);
    file.Open(start);
    const uint8_t bytes[3] = {7, 8, 9};
    file.DirectWriteBuffer(bytes, 3, 0);
    // Data starts at page offset 50, the 40-byte page header plus the 10-byte file header.
    EXPECT_EQ(ReadFileBytes(db.path, FilePosition(start, 50), 3), (std::vector<uint8_t>{7, 8, 9}));
}
