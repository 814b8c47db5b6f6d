/*
 * Checks that a fresh or reused page buffer holds only the initial header and zeros, that Resize
 * handles both owned and attached buffers, and that page type names and the type check report
 * errors with their codes.
 */
#include "engine/storage/Page.h"

#include "PageTestSupport.h"
#include "engine/storage/PageType.h"

#include <gtest/gtest.h>

TEST(TZDBPage, NewBufferIsZeroWithTheInitialHeader) {
    // With 128 and 40 passed, the data area expected below is 128 − 40 = 88 bytes.
    TZDBPage page(nullptr, 128, 40);
    page.AllocateBuffer();
    std::memset(page.Data(), 0xAB, static_cast<size_t>(page.DataSize()));
    page.PageHeader().SetPageType(ptTableBlob);
    page.AllocateBuffer(); // reused buffer: cleared again
    const TZDBPageHeader header = page.PageHeader();
    EXPECT_EQ(std::memcmp(page.Header(), "ZDBP", 4), 0);
    EXPECT_EQ(header.ChangeStamp(), 0);
    EXPECT_EQ(header.PageType(), ptUnknown);
    EXPECT_EQ(header.NextPage(), -1);
    EXPECT_EQ(header.DataCRC(), 0u);
    EXPECT_EQ(header.OwnerObjectId(), -1);
    EXPECT_EQ(zdb::LoadLE<int32_t>(page.Header() + 26), -1);
    EXPECT_EQ(page.DataSize(), 88);
    for (int32_t i = 0; i < page.DataSize(); ++i)
        ASSERT_EQ(page.Data()[i], 0) << i;
}

TEST(TZDBPage, Resize) {
    TZDBPage page(nullptr, 64, 0);
    // There is no buffer yet, so even a resize to the same size throws 20038.
    EXPECT_ZDB_ERROR(page.Resize(64), "Invalid page buffer. Buffer is Nil", 20038);

    uint8_t outside[64];
    std::memset(outside, 7, sizeof outside);
    page.AttachBuffer(outside);
    EXPECT_FALSE(page.OwnsBuffer());
    // An attached buffer cannot be made smaller.
    EXPECT_ZDB_ERROR(page.Resize(63), "Invalid page modification", 20039);
    // Growing copies the 64 attached bytes into a new owned buffer, so byte 63 keeps 7 and bytes
    // 64 to 79 are zero.
    page.Resize(80);
    EXPECT_TRUE(page.OwnsBuffer());
    EXPECT_NE(page.Buffer(), outside);
    EXPECT_EQ(page.Buffer()[63], 7);
    EXPECT_EQ(page.Buffer()[64], 0);
    EXPECT_EQ(page.Buffer()[79], 0);
}

TEST(PageType, NamesAndTypeChecks) {
    EXPECT_EQ(PageTypeName(ptUnknown), "Unknown Page");
    EXPECT_EQ(PageTypeName(ptFileSystemDirectory), "FileSystemDirectory Page");
    EXPECT_EQ(PageTypeName(ptTableIndex), "TableIndex Page");
    EXPECT_ZDB_ERROR(PageTypeName(13), "Unknown Page Type: (13)", 30382);
    // Matching types throw nothing; on a mismatch the given code becomes the error's native code.
    CheckPageType(ptPFS, ptPFS, 30423);
    EXPECT_ZDB_ERROR(CheckPageType(ptTableList, ptEAM, 30428),
                     "Wrong page type. Found 'TableList Page', but wanted: 'EAM Page'", 30428);
}
