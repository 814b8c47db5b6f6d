// A BLOB value's stored form under a field stream: read from the value's own bytes without a
// copy, copied only when first changed, and readable for as long as the stream lives even when
// the cache item that held the bytes is gone.
#include "BlobTestSupport.h"
#include "engine/tables/BlobStorageStream.h"

#include <numeric>

namespace {

// Wraps the bytes in a shared buffer, so a test can compare the stream's Unchanged() pointer with
// it and check afterwards that its bytes were left as they were.
std::shared_ptr<TZDBMemoryBuffer> Buffer(std::initializer_list<uint8_t> bytes) {
    auto buffer = std::make_shared<TZDBMemoryBuffer>(static_cast<int32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer->Data());
    return buffer;
}

std::vector<uint8_t> ReadAll(TStream& stream) {
    // The stream's position may be anywhere after a change, so the size comes from GetSize and
    // reading starts again at 0; a short read fails the calling test.
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    return bytes;
}

TEST(BlobStorageStreamTest, ReadsSeeksAndSizesTheSharedBytesWithoutCopying) {
    const auto bytes = Buffer({1, 2, 3, 4, 5});
    TZDBBlobStorageStream stream(true, bytes);
    EXPECT_EQ(stream.GetSize(), 5);
    // Only reading so far: the stream hands back the very buffer it was given, so no copy was
    // made.
    EXPECT_EQ(stream.Unchanged(), bytes);
    uint8_t out[8] = {};
    EXPECT_EQ(stream.Seek(3, TSeekOrigin::Beginning), 3);
    // From position 3 of 5 only 2 bytes remain, so a request for 8 returns 2 (bytes 4 and 5), and
    // the next read returns 0.
    EXPECT_EQ(stream.Read(out, 8), 2);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(stream.Read(out, 8), 0);
    // From the end: 5 - 4 = 1.
    EXPECT_EQ(stream.Seek(-4, TSeekOrigin::End), 1);
    EXPECT_EQ(stream.Read(out, 1), 1);
    EXPECT_EQ(out[0], 2);
    // Position is 2 after one byte was read from 1; 2 - 3 = -1 comes back, and the next line shows
    // the position stayed 2.
    EXPECT_EQ(stream.Seek(-3, TSeekOrigin::Current), -1);
    EXPECT_EQ(stream.GetPosition(), 2);
    // Beyond the end is a position, with nothing to read there.
    EXPECT_EQ(stream.Seek(10, TSeekOrigin::Beginning), 10);
    EXPECT_EQ(stream.Read(out, 1), 0);
    // Setting the size it already has changes nothing.
    stream.SetSize(5);
    EXPECT_EQ(stream.Unchanged(), bytes);
}

TEST(BlobStorageStreamTest, TheFirstChangeCopiesAndLeavesTheSharedBytesAlone) {
    struct TCase {
        const char* name;
        void (*change)(TZDBBlobStorageStream&);
        std::vector<uint8_t> expected;
    };
    // Each change must drop the shared buffer and work on a copy: append, overwrite, shrink and
    // grow, where growth pads with zeros.
    const TCase cases[] = {
        {"append",
         [](TZDBBlobStorageStream& s) {
             s.Seek(0, TSeekOrigin::End);
             const uint8_t more[] = {6, 7};
             EXPECT_EQ(s.Write(more, 2), 2);
         },
         {1, 2, 3, 4, 5, 6, 7}},
        {"overwrite in the middle",
         [](TZDBBlobStorageStream& s) {
             s.Seek(1, TSeekOrigin::Beginning);
             const uint8_t more[] = {9};
             EXPECT_EQ(s.Write(more, 1), 1);
             EXPECT_EQ(s.GetPosition(), 2);
         },
         {1, 9, 3, 4, 5}},
        {"cut", [](TZDBBlobStorageStream& s) { s.SetSize(2); }, {1, 2}},
        {"grow", [](TZDBBlobStorageStream& s) { s.SetSize(7); }, {1, 2, 3, 4, 5, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new buffer for each case, so one case's copy or change cannot carry into the next.
        const auto bytes = Buffer({1, 2, 3, 4, 5});
        TZDBBlobStorageStream stream(true, bytes);
        c.change(stream);
        EXPECT_EQ(stream.Unchanged(), nullptr);
        EXPECT_EQ(ReadAll(stream), c.expected);
        // Whatever the change did, the bytes the stream was opened on still read 1 to 5.
        EXPECT_EQ(std::vector<uint8_t>(bytes->Data(), bytes->Data() + 5),
                  (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    }
}

TEST(BlobStorageStreamTest, ANewValueStartsEmptyAndIsWrittenAsAnyStream) {
    // No buffer means a new value: size 0, and nothing shared to hand back.
    TZDBBlobStorageStream stream(true, nullptr);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.Unchanged(), nullptr);
    const uint8_t bytes[] = {4, 5, 6};
    EXPECT_EQ(stream.Write(bytes, 3), 3);
    // A write of 0 bytes writes and returns nothing.
    EXPECT_EQ(stream.Write(bytes, 0), 0);
    EXPECT_EQ(ReadAll(stream), (std::vector<uint8_t>{4, 5, 6}));
}

class BlobStreamSharingTest : public TBlobFixture {
protected:
    // Block size 4000 puts the 10000-byte content in three blocks (4000, 4000, 2000), so algorithm
    // 1 has more than one block to handle.
    void UseAlgorithm(uint8_t algorithm) {
        TZDBFieldDef& field = fieldManager.Fields().GetFieldDef(No("obrazek"));
        field.BlobCompressionAlgorithm = algorithm;
        field.BlobCompressionMode = 1;
        field.BlobBlockSize = 4000;
    }
    // A row whose value is `content`, written through the field's stream and stored.
    std::vector<uint8_t> Store(const std::vector<uint8_t>& content) {
        std::vector<uint8_t> row = fields.NewRecord();
        // The stream writes the value into the record's cache item; TakeStreamValue moves it into
        // the record, and the writer is released before StoreModifiedBlobs writes the pages and
        // Commit applies them.
        auto writer = blobs->OpenBlobStream(kSession, row.data(), No("obrazek"), false, true);
        EXPECT_EQ(writer->Write(content.data(), static_cast<int32_t>(content.size())),
                  static_cast<int32_t>(content.size()));
        blobs->TakeStreamValue(row.data(), No("obrazek"), *writer);
        writer.reset();
        blobs->StoreModifiedBlobs(kSession, row.data());
        Commit();
        return row;
    }
    std::vector<uint8_t> content = Content(10000);

    static std::vector<uint8_t> Content(size_t size) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(i * 13 + i / 97);
        return bytes;
    }
};

// The cursor may release a record's cache while a stream on its value is still open.
TEST_F(BlobStreamSharingTest, AReadStreamOutlivesTheCacheItemItWasOpenedOn) {
    for (uint8_t algorithm : {0, 1}) {
        SCOPED_TRACE(int(algorithm));
        UseAlgorithm(algorithm);
        // Fresh clears the cache handle, so the stream is opened on the value read from the stored
        // pages.
        std::vector<uint8_t> reader = Fresh(Store(content));
        auto stream = blobs->OpenBlobStream(kSession, reader.data(), No("obrazek"), true, true);
        // Freeing the record's cache, then checking it is empty, shows the item is gone while the
        // stream still holds the bytes it reads.
        blobs->FreeRecordCache(reader.data());
        blobs->CheckCacheReleased();
        EXPECT_EQ(ReadAll(*stream), content);
    }
}

TEST_F(BlobStreamSharingTest, AnUnchangedStreamHandsBackTheSameBytes) {
    for (uint8_t algorithm : {0, 1}) {
        SCOPED_TRACE(int(algorithm));
        UseAlgorithm(algorithm);
        std::vector<uint8_t> reader = Fresh(Store(content));
        const TZDBBlobValue before = blobs->GetBlobBlock(kSession, reader.data(), No("obrazek"));
        auto stream = blobs->OpenBlobStream(kSession, reader.data(), No("obrazek"), true, true);
        ReadAll(*stream);
        const TZDBBlobValue taken = stream->TakeValue();
        // Nothing was written, so taking the value gives back the same Data buffer and block data
        // that GetBlobBlock returned, with no copy.
        EXPECT_EQ(taken.Data, before.Data);
        EXPECT_EQ(taken.UncompressedSize, before.UncompressedSize);
        EXPECT_EQ(taken.BlockCount, before.BlockCount);
        // The stream goes first, then the record's cache, which leaves the next algorithm's pass
        // with no cache item.
        stream.reset();
        blobs->FreeRecordCache(reader.data());
    }
}

// Appending through a stream opened on the stored value: the new value has both parts, and
// the bytes the stream was opened on (still the cache item's) are as they were.
TEST_F(BlobStreamSharingTest, AppendingToAReadValueLeavesTheOriginalBytesAlone) {
    for (uint8_t algorithm : {0, 1}) {
        SCOPED_TRACE(int(algorithm));
        UseAlgorithm(algorithm);
        std::vector<uint8_t> row = Fresh(Store(content));
        const TZDBBlobValue original = blobs->GetBlobBlock(kSession, row.data(), No("obrazek"));
        const std::vector<uint8_t> originalBytes = Bytes(original);
        auto stream = blobs->OpenBlobStream(kSession, row.data(), No("obrazek"), true, true);
        const std::vector<uint8_t> more = Content(3000);
        stream->Seek(0, TSeekOrigin::End);
        ASSERT_EQ(stream->Write(more.data(), 3000), 3000);
        // The write copied the bytes first: both the value read earlier and the cache item still
        // give the original bytes.
        EXPECT_EQ(Bytes(original), originalBytes);
        EXPECT_EQ(Bytes(blobs->GetBlobBlock(kSession, row.data(), No("obrazek"))), originalBytes);
        // Only now does the appended value replace the record's value, and it is then stored and
        // committed.
        blobs->TakeStreamValue(row.data(), No("obrazek"), *stream);
        stream.reset();
        blobs->StoreModifiedBlobs(kSession, row.data());
        Commit();
        std::vector<uint8_t> expected = content;
        expected.insert(expected.end(), more.begin(), more.end());
        // A fresh read from the stored pages must give the original content followed by the 3000
        // appended bytes.
        std::vector<uint8_t> reader = Fresh(row);
        auto back = blobs->OpenBlobStream(kSession, reader.data(), No("obrazek"), true, true);
        EXPECT_EQ(ReadAll(*back), expected);
        back.reset();
        blobs->FreeRecordCache(reader.data());
    }
}

} // namespace
