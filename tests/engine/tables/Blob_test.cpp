// Disk BLOB storage on a real database file: small values sharing pages, large values over page
// lists, the boundary between them, replacing and deleting values, the cache, and streams.
#include "BlobTestSupport.h"
#include "engine/tables/LargeBlob.h"

#include <algorithm>
#include <random>

namespace {

class BlobTest : public TBlobFixture {};

TEST_F(BlobTest, SmallValuesShareAPageAndReadBackAfterReopen) {
    std::vector<std::vector<uint8_t>> rows;
    for (uint8_t seed : {1, 2, 3})
        rows.push_back(Insert(100 * seed, seed));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Reference(rows[i]).PageNo, Reference(rows[0]).PageNo);
        EXPECT_EQ(Reference(rows[i]).BlobID, static_cast<int16_t>(i));
        EXPECT_FALSE(IsFieldNull(rows[i].data(), No("obrazek")));
    }
    EXPECT_EQ(blobs->BlobPageIndex().UsedBytes(kSession, Reference(rows[0]).PageNo),
              100 + 200 + 300 + 3 * 22);
    EXPECT_EQ(blobs->CachedItemCount(), 0u);
    Commit();
    Reopen();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto seed = static_cast<uint8_t>(i + 1);
        EXPECT_EQ(Read(rows[i]), Bytes(Value(100 * seed, seed)));
        const TZDBBlobValue value = blobs->LoadStoredValue(kSession, Reference(rows[i]));
        EXPECT_EQ(value.BlockCount, Value(100 * seed, seed).BlockCount);
        EXPECT_EQ(value.UncompressedSize, 100 * seed);
    }
    blobs->CheckCacheReleased();
}

TEST_F(BlobTest, TwoValuesOf3000BytesTakeTwoPages) {
    const auto a = Insert(3000, 1);
    const auto b = Insert(3000, 2);
    EXPECT_NE(Reference(a).PageNo, Reference(b).PageNo);
    EXPECT_EQ(blobs->BlobPageIndex().UsedBytes(kSession, Reference(a).PageNo), 3022);
    EXPECT_EQ(blobs->BlobPageIndex().UsedBytes(kSession, Reference(b).PageNo), 3022);
    // A small one still fits beside the first.
    const auto c = Insert(1000, 3);
    EXPECT_EQ(Reference(c).PageNo, Reference(b).PageNo);
}

TEST_F(BlobTest, A10000ByteValueIsLargeOverThreePages) {
    const auto row = Insert(10000, 9);
    EXPECT_TRUE(Reference(row).IsLarge());
    const auto [data, list] = LargePages(Reference(row).PageNo);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0], Reference(row).PageNo);
    // The list follows the 1920 bytes in the third page.
    EXPECT_EQ(list, std::vector<int32_t>{data[2]});
    Commit();
    EXPECT_EQ(Read(row), Bytes(Value(10000, 9)));
}

// Sizes around a page's capacity: where the small form ends and how the page list is placed.
TEST_F(BlobTest, SizesAtThePageBoundariesStoreAndReadBack) {
    struct Case {
        int32_t size;
        bool large;
        size_t dataPages;
        size_t listPages; // of which the first may be the last data page
        bool listInLastDataPage;
    };
    const int32_t d = DataSize(); // 4056
    const Case cases[] = {
        {d - 25, false, 0, 0, false},           // the largest small value fills its page
        {d - 24, true, 2, 1, true},             // the smallest large value
        {d - 32 + d, true, 2, 1, false},        // two pages exactly full: the list moves on
        {d - 32 + d - 2, true, 2, 1, false},    // 2 bytes left: no room for an entry
        {d - 32 + d - 4, true, 2, 2, true},     // room for one of two entries: the list goes on
        {d - 32 + d - 8, true, 2, 1, true},     // room for both
        {d - 32 + 3 * d + 7, true, 5, 1, true}, // 7 bytes in the fifth page
        {d - 32 + 1200 * d + 4000, true, 1202, 3, true}, // 14 entries, then two list pages
    };
    std::vector<decltype(Insert(0, 0))> rows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto row = Insert(c.size, static_cast<uint8_t>(c.size));
        rows.push_back(row);
        ASSERT_EQ(Reference(row).IsLarge(), c.large);
        if (c.large) {
            const auto [data, list] = LargePages(Reference(row).PageNo);
            EXPECT_EQ(data.size(), c.dataPages);
            EXPECT_EQ(list.size(), c.listPages);
            EXPECT_EQ(list.front() == data.back(), c.listInLastDataPage);
            EXPECT_EQ(static_cast<int64_t>(data.size()), TZDBLargeBlob::DataPagesFor(c.size, d));
        } else {
            EXPECT_EQ(blobs->BlobPageIndex().UsedBytes(kSession, Reference(row).PageNo),
                      c.size + 22);
        }
        Commit();
        EXPECT_EQ(Read(row), Bytes(Value(c.size, static_cast<uint8_t>(c.size))));
    }
    // Read again with nothing in memory: a small value's page, and a large value lying as it
    // was written, its list in one page (with two calls), are read straight from the file; the
    // other large values page by page. Both give the bytes written.
    Reopen();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.size);
        const uint64_t stored = db.pm->PagesReadStored();
        EXPECT_EQ(Read(rows[i]), Bytes(Value(c.size, static_cast<uint8_t>(c.size))));
        const bool direct = !c.large || (c.listPages == 1 && c.dataPages < 100);
        // A large value read page by page had only its first page read so.
        EXPECT_EQ(db.pm->PagesReadStored() - stored >= std::max<size_t>(c.dataPages, 1), direct);
    }
    // Every value deleted gives every BLOB page back.
    const int32_t pageCount = db.pm->GetPageCount();
    for (const TZDBRecordID& id : ids) {
        std::vector<uint8_t> record(fields.defs.MemoryRecordSize());
        ASSERT_TRUE(records->ReadRecord(kSession, id, record.data()));
        blobs->DeleteRecordBlobs(kSession, record.data());
    }
    Commit();
    for (int32_t page = 1; page < pageCount; ++page)
        EXPECT_NE(PageType(page), ptTableBlob) << page;
    EXPECT_EQ(blobs->BlobPageIndex().ValueSum(kSession), 0);
}

TEST_F(BlobTest, AValueGrowsAndShrinksAcrossTheSmallLargeBoundary) {
    std::vector<uint8_t> row = Insert(100, 1);
    const int32_t steps[] = {5000, 200, 0, 9000, 4031, 20000, 1};
    uint8_t seed = 2;
    for (int32_t size : steps) {
        SCOPED_TRACE(size);
        blobs->SetBlobBlock(row.data(), No("obrazek"), Value(size, seed));
        blobs->StoreModifiedBlobs(kSession, row.data());
        records->Update(kSession, ids[0], row.data());
        Commit();
        EXPECT_EQ(IsFieldNull(row.data(), No("obrazek")), size == 0);
        EXPECT_EQ(Reference(row).HasValue(), size > 0);
        EXPECT_EQ(Reference(row).HasValue() && Reference(row).IsLarge(),
                  size > 0 && size + 24 >= DataSize());
        EXPECT_EQ(Read(row), Bytes(Value(size, seed)));
        ++seed;
    }
    // Only the last small value is left: one page with one entry, and no other BLOB page.
    EXPECT_EQ(blobs->BlobPageIndex().ValueSum(kSession), 23);
    int32_t blobPages = 0;
    for (int32_t page = 1; page < db.pm->GetPageCount(); ++page)
        blobPages += PageType(page) == ptTableBlob;
    EXPECT_EQ(blobPages, 1);
}

TEST_F(BlobTest, AnEmptyValueLeavesTheFieldNullAndNothingStored) {
    std::vector<uint8_t> row = fields.NewRecord();
    auto stream = blobs->OpenBlobStream(kSession, row.data(), No("obrazek"), false, true);
    blobs->TakeStreamValue(row.data(), No("obrazek"), *stream);
    EXPECT_TRUE(IsFieldNull(row.data(), No("obrazek")));
    blobs->StoreModifiedBlobs(kSession, row.data());
    EXPECT_FALSE(Reference(row).HasValue());
    EXPECT_EQ(blobs->CachedItemCount(), 0u);
    EXPECT_EQ(blobs->GetBlobBlock(kSession, row.data(), No("obrazek")).StoredSize(), 0);
    EXPECT_EQ(blobs->BlobPageIndex().ValueSum(kSession), 0);
}

TEST_F(BlobTest, ReplacingASmallValueFreesItsEmptiedPage) {
    std::vector<uint8_t> row = Insert(3000, 1);
    const int32_t oldPage = Reference(row).PageNo;
    Commit();
    blobs->SetBlobBlock(row.data(), No("obrazek"), Value(3500, 2));
    blobs->StoreModifiedBlobs(kSession, row.data());
    EXPECT_NE(Reference(row).PageNo, oldPage);
    Commit();
    EXPECT_EQ(PageType(oldPage), -1);
    EXPECT_EQ(blobs->BlobPageIndex().UsedBytes(kSession, oldPage), -1);
    EXPECT_EQ(Read(row), Bytes(Value(3500, 2)));
}

TEST_F(BlobTest, DeletingALargeValueFreesItsDataAndListPagesForReuse) {
    // Data ending 2 bytes short of a page end: the list takes a page of its own.
    const auto row = Insert(DataSize() - 32 + DataSize() - 2, 5);
    const auto [data, list] = LargePages(Reference(row).PageNo);
    ASSERT_EQ(data.size(), 2u);
    ASSERT_EQ(list.size(), 1u);
    Commit();
    const int32_t pageCount = db.pm->GetPageCount();
    blobs->DeleteRecordBlobs(kSession, row.data());
    Commit();
    for (int32_t page : data)
        EXPECT_EQ(PageType(page), -1) << page;
    EXPECT_EQ(PageType(list[0]), -1);
    // The same value again takes the freed pages instead of growing the file.
    Insert(DataSize() - 32 + DataSize() - 2, 6);
    Commit();
    EXPECT_EQ(db.pm->GetPageCount(), pageCount);
}

TEST_F(BlobTest, DeletingOneOfSeveralSmallValuesMovesTheOthersDown) {
    const auto a = Insert(500, 1);
    const auto b = Insert(700, 2);
    const auto c = Insert(300, 3);
    blobs->DeleteRecordBlobs(kSession, b.data());
    EXPECT_EQ(Read(a), Bytes(Value(500, 1)));
    EXPECT_EQ(Read(c), Bytes(Value(300, 3)));
    EXPECT_EQ(blobs->BlobPageIndex().UsedBytes(kSession, Reference(a).PageNo), 522 + 322);
    // The freed identifier is not the one the next value gets while others use the count.
    const auto d = Insert(50, 4);
    EXPECT_EQ(Reference(d).PageNo, Reference(a).PageNo);
    EXPECT_EQ(Reference(d).BlobID, 3);
    EXPECT_ZDB_ERROR(blobs->DeleteRecordBlobs(kSession, b.data()), "Cannot find blob field", 20171);
}

TEST_F(BlobTest, AReferenceToPage0OrMinus1HasNoValue) {
    for (int32_t pageNo : {0, -1}) {
        std::vector<uint8_t> row = fields.NewRecord();
        fields.SetNull(row, "obrazek", false);
        TZDBBlobReference{pageNo, 4}.Store(row.data() + fields.Field("obrazek").MemoryOffset);
        EXPECT_EQ(blobs->GetBlobBlock(kSession, row.data(), No("obrazek")).StoredSize(), 0);
        auto stream = blobs->OpenBlobStream(kSession, row.data(), No("obrazek"), true, true);
        EXPECT_EQ(stream->GetSize(), 0);
        blobs->DeleteRecordBlobs(kSession, row.data());
    }
    blobs->CheckCacheReleased();
}

TEST_F(BlobTest, DeletingAllValuesEmptiesOrDropsThePageIndex) {
    const int32_t pageCount = db.pm->GetPageCount();
    for (uint8_t seed = 1; seed <= 12; ++seed)
        Insert(seed % 3 == 0 ? 9000 : 700 * seed, seed, seed % 2 ? "obrazek" : "popis");
    Commit();
    const int32_t root = blobs->BlobPageIndexRoot();
    blobs->DeleteAllBlobs(kSession, false);
    records->DeleteAll(kSession);
    Commit();
    EXPECT_EQ(blobs->BlobPageIndexRoot(), root);
    EXPECT_EQ(blobs->BlobPageIndex().ValueSum(kSession), 0);
    for (int32_t page = 1; page < db.pm->GetPageCount(); ++page)
        EXPECT_NE(PageType(page), ptTableBlob) << page;
    blobs->DeleteAllBlobs(kSession, true);
    Commit();
    EXPECT_EQ(blobs->BlobPageIndexRoot(), -1);
    EXPECT_EQ(PageType(root), -1);
    EXPECT_GE(db.pm->GetPageCount(), pageCount);
}

TEST_F(BlobTest, TheCacheHoldsValuesUntilTheRecordIsWrittenOrReleased) {
    std::vector<uint8_t> row = Insert(2000, 1);
    Commit();
    // Reading loads the value into the cache once.
    std::vector<uint8_t> reader = Fresh(row);
    blobs->GetBlobBlock(kSession, reader.data(), No("obrazek"));
    blobs->GetBlobBlock(kSession, reader.data(), No("obrazek"));
    EXPECT_EQ(blobs->CachedItemCount(), 1u);
    EXPECT_ZDB_ERROR(blobs->CheckCacheReleased(), "Blob cache not released", 20150);
    // An unwritten change is lost with the item; the stored value stays.
    blobs->SetBlobBlock(reader.data(), No("obrazek"), Value(50, 9));
    EXPECT_EQ(blobs->CachedItemCount(), 1u);
    EXPECT_EQ(Bytes(blobs->GetBlobBlock(kSession, reader.data(), No("obrazek"))),
              Bytes(Value(50, 9)));
    blobs->FreeFieldCache(reader.data(), No("obrazek"));
    EXPECT_EQ(Read(reader), Bytes(Value(2000, 1)));
    // A handle that is no longer listed names nothing: the stored value is read again.
    blobs->GetBlobBlock(kSession, reader.data(), No("obrazek"));
    std::vector<uint8_t> copy = reader;
    blobs->FreeRecordCache(reader.data());
    EXPECT_EQ(Bytes(blobs->GetBlobBlock(kSession, copy.data(), No("obrazek"))),
              Bytes(Value(2000, 1)));
    blobs->FreeRecordCache(copy.data());
    blobs->CheckCacheReleased();
    // A record being deleted loses its pending change with its stored value.
    blobs->SetBlobBlock(reader.data(), No("obrazek"), Value(60, 3));
    blobs->DeleteRecordBlobs(kSession, reader.data());
    blobs->StoreModifiedBlobs(kSession, reader.data());
    EXPECT_EQ(blobs->BlobPageIndex().ValueSum(kSession), 0);
    blobs->FreeRecordCache(reader.data());
}

TEST_F(BlobTest, FieldAndValueChecks) {
    std::vector<uint8_t> row = fields.NewRecord();
    TZDBBlobValue negative = Value(10, 1);
    negative.UncompressedSize = -1;
    EXPECT_ZDB_ERROR(blobs->SetBlobBlock(row.data(), No("obrazek"), std::move(negative)),
                     "Invalid blob field size", 20248);
    EXPECT_ZDB_ERROR(blobs->SetBlobBlock(row.data(), No("id"), Value(10, 1)),
                     "Invalid field number - FieldNo = 0, FieldCount = 3", 10000);
    fieldManager.Fields().GetFieldDef(No("obrazek")).BlobBlockSize = 0;
    EXPECT_ZDB_ERROR(blobs->OpenBlobStream(kSession, row.data(), No("obrazek"), false, true),
                     "Stream block size = 0 is not allowed", 20149);
    blobs->CheckCacheReleased();
}

TEST_F(BlobTest, AFullPageThatTheIndexCallsRoomyIsRefused) {
    const auto row = Insert(3000, 1);
    const int32_t page = Reference(row).PageNo;
    // The index is told the page is nearly empty, so the next value is sent there.
    blobs->BlobPageIndex().RemoveBytes(kSession, page, 3000);
    std::vector<uint8_t> next = fields.NewRecord();
    blobs->SetBlobBlock(next.data(), No("obrazek"), Value(2000, 2));
    EXPECT_ZDB_ERROR(blobs->StoreModifiedBlobs(kSession, next.data()),
                     "Cannot add blob. Page is full: BlobCount=1, BlobOffset=3024, "
                     "BlobSize=2022, PageDataSize=4056, SizeInBlobPageIndex=22",
                     20290);
    blobs->FreeRecordCache(next.data());
}

// Values written and read through the field's stream, with each compression algorithm.
TEST_F(BlobTest, StreamsWriteAndReadEveryAlgorithm) {
    std::mt19937 random(7);
    std::vector<uint8_t> noise(60000);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    std::vector<uint8_t> text(250000);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<uint8_t>("orlivo gump tile art "[i % 21]);
    for (uint8_t algorithm : {0, 1, 2, 3}) {
        for (const std::vector<uint8_t>* content : {&noise, &text}) {
            SCOPED_TRACE(testing::Message() << int(algorithm) << " " << content->size());
            TZDBFieldDef& field = fieldManager.Fields().GetFieldDef(No("obrazek"));
            field.BlobCompressionAlgorithm = algorithm;
            field.BlobCompressionMode = 1;
            field.BlobBlockSize = 65536;
            std::vector<uint8_t> row = fields.NewRecord();
            auto writer = blobs->OpenBlobStream(kSession, row.data(), No("obrazek"), false, false);
            for (size_t done = 0; done < content->size(); done += 10000) {
                const auto n =
                    static_cast<int32_t>(std::min<size_t>(10000, content->size() - done));
                ASSERT_EQ(writer->Write(content->data() + done, n), n);
            }
            blobs->TakeStreamValue(row.data(), No("obrazek"), *writer);
            writer.reset();
            blobs->StoreModifiedBlobs(kSession, row.data());
            Commit();
            std::vector<uint8_t> reader = Fresh(row);
            auto stream =
                blobs->OpenBlobStream(kSession, reader.data(), No("obrazek"), true, false);
            ASSERT_EQ(stream->GetSize(), static_cast<int64_t>(content->size()));
            std::vector<uint8_t> back(content->size());
            ASSERT_EQ(stream->Read(back.data(), static_cast<int32_t>(back.size())),
                      static_cast<int32_t>(back.size()));
            EXPECT_EQ(back, *content);
            stream.reset();
            blobs->FreeRecordCache(reader.data());
            blobs->DeleteRecordBlobs(kSession, reader.data());
            Commit();
        }
    }
    blobs->CheckCacheReleased();
}

// A picture field (zlib, 64 KB blocks): values whose stored size lands around the page and
// small/large boundaries and whose blocks are stored (random bytes) or compressed (text) read
// back the same in one read and in pieces, also while another value read meanwhile reuses
// buffers.
TEST_F(BlobTest, PictureValuesReadTheSameWholeOrInPieces) {
    TZDBFieldDef& field = fieldManager.Fields().GetFieldDef(No("obrazek"));
    field.BlobCompressionAlgorithm = 1;
    field.BlobCompressionMode = 1;
    field.BlobBlockSize = 65536;
    auto content = [](size_t size, bool random) {
        std::mt19937 generator(static_cast<uint32_t>(size));
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = random ? static_cast<uint8_t>(generator())
                              : static_cast<uint8_t>("tile art gump "[i % 14]);
        return bytes;
    };
    auto store = [&](const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> row = fields.NewRecord();
        auto writer = blobs->OpenBlobStream(kSession, row.data(), No("obrazek"), false, false);
        EXPECT_EQ(writer->Write(bytes.data(), static_cast<int32_t>(bytes.size())),
                  static_cast<int32_t>(bytes.size()));
        blobs->TakeStreamValue(row.data(), No("obrazek"), *writer);
        writer.reset();
        blobs->StoreModifiedBlobs(kSession, row.data());
        return Fresh(row);
    };
    auto read = [&](TZDBBlobFieldStream& stream, int32_t piece) {
        std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
        stream.Seek(0, TSeekOrigin::Beginning);
        const auto size = static_cast<int32_t>(bytes.size());
        for (int32_t at = 0; at < size; at += piece)
            EXPECT_EQ(stream.Read(bytes.data() + at, std::min(piece, size - at)),
                      std::min(piece, size - at));
        return bytes;
    };
    // Random bytes in stored form take 20 + 11 bytes more per block than the value.
    const size_t sizes[] = {1,     4000,  4001,  4002,  8100,   8200,   12000,
                            65535, 65536, 65537, 70000, 131072, 131073, 200000};
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> rows;
    for (bool random : {true, false})
        for (size_t size : sizes)
            rows.emplace_back(content(size, random), std::vector<uint8_t>());
    for (auto& [bytes, row] : rows)
        row = store(bytes);
    Commit();
    Reopen();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [bytes, row] = rows[i];
        const auto& [otherBytes, otherRow] = rows[(i + 7) % rows.size()];
        SCOPED_TRACE(testing::Message() << "value " << i << " of " << bytes.size() << " bytes");
        std::vector<uint8_t> reader = row;
        auto stream = blobs->OpenBlobStream(kSession, reader.data(), No("obrazek"), true, false);
        EXPECT_EQ(read(*stream, static_cast<int32_t>(bytes.size())), bytes);
        // Another value read and let go meanwhile leaves this one's bytes alone.
        std::vector<uint8_t> other = otherRow;
        auto otherStream =
            blobs->OpenBlobStream(kSession, other.data(), No("obrazek"), true, false);
        EXPECT_EQ(read(*otherStream, 65536), otherBytes);
        otherStream.reset();
        blobs->FreeRecordCache(other.data());
        EXPECT_EQ(read(*stream, 1000), bytes);
        EXPECT_EQ(read(*stream, 65536), bytes);
        stream.reset();
        blobs->FreeRecordCache(reader.data());
    }
    blobs->CheckCacheReleased();
}

} // namespace
