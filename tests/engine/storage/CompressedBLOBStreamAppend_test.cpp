// Appending to a compressed BLOB value in small pieces: the partial last block waits in memory
// and is compressed once, and the stored form is the one a single write makes.
#include "engine/storage/CompressedBLOBStream.h"

#include "engine/base/ZDBMemoryStream.h"
#include "engine/storage/Compression.h"
#include "engine/storage/CompressionTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace compression_test;

namespace {

// Block size shared by every value in this file; with it, 5 * Block + 321 bytes make five full
// blocks and one 321-byte partial block.
constexpr int32_t Block = 1000;

// Counts the writes that reach the stored form.
class TCountingStream : public TZDBMemoryStream {
public:
    // Counts every call before passing it on unchanged. A test can therefore tell whether the
    // compressed stream reached the store at all, and how many separate writes a flush took.
    int32_t Write(const void* buffer, int32_t count) override {
        ++Writes;
        return TZDBMemoryStream::Write(buffer, count);
    }
    int Writes = 0;
};

// Descriptor for a new value. The block size defaults to Block, the mode is fixed at 5, and every
// other field keeps its default.
TZDBCompressedBLOBStreamParams Params(uint8_t algorithm, int32_t blockSize = Block) {
    TZDBCompressedBLOBStreamParams p;
    p.BlockSize = blockSize;
    p.Algorithm = algorithm;
    p.Mode = 5;
    return p;
}

// Writes size bytes in chunks of piece, with only the last chunk shorter. For example, size 5321
// with piece 1999 gives writes of 1999, 1999 and 1323. ASSERT_EQ leaves this helper at the first
// short write, and the calling test carries on.
void WriteInPieces(TZDBCompressedBLOBStream& stream, const uint8_t* data, size_t size,
                   size_t piece) {
    for (size_t at = 0; at < size;) {
        const auto n = static_cast<int32_t>(std::min(piece, size - at));
        ASSERT_EQ(stream.Write(data + at, n), n);
        at += static_cast<size_t>(n);
    }
}

// Copies the store's whole current contents, from its memory start up to GetSize.
std::vector<uint8_t> Stored(TZDBMemoryStream& store) {
    return {store.Memory(), store.Memory() + store.GetSize()};
}

// Reference result of one single write: the descriptor it ended with and the bytes it left in the
// store.
struct TStoredValue {
    TZDBCompressedBLOBStreamParams Params;
    std::vector<uint8_t> Bytes;
};

// One Write of all the data into a fresh store. The braced return list is evaluated left to right,
// so Parameters() is asked before the store's bytes are copied. Both happen while the stream is
// still alive.
TStoredValue WriteAtOnce(const std::vector<uint8_t>& data, uint8_t algorithm) {
    TZDBMemoryStream store;
    TZDBCompressedBLOBStream stream(store, false, true, Params(algorithm));
    EXPECT_EQ(stream.Write(data.data(), static_cast<int32_t>(data.size())),
              static_cast<int32_t>(data.size()));
    return {stream.Parameters(), Stored(store)};
}

// Two values are the same when block count, uncompressed size and every stored byte match. The
// caller's params are computed before this body copies the store.
void ExpectSameValue(const TZDBCompressedBLOBStreamParams& params, TZDBMemoryStream& store,
                     const TStoredValue& expected) {
    EXPECT_EQ(params.BlockCount, expected.Params.BlockCount);
    EXPECT_EQ(params.UncompressedSize, expected.Params.UncompressedSize);
    EXPECT_EQ(Stored(store), expected.Bytes);
}

// Sizes the buffer from GetSize, rewinds, and expects one Read to return the whole value.
std::vector<uint8_t> ReadAll(TZDBCompressedBLOBStream& stream) {
    std::vector<uint8_t> out(static_cast<size_t>(stream.GetSize()));
    stream.Seek(0, TSeekOrigin::Beginning);
    EXPECT_EQ(stream.Read(out.data(), static_cast<int32_t>(out.size())),
              static_cast<int32_t>(out.size()));
    return out;
}

} // namespace

// For each algorithm, pieces of 1, 7 and 333 stay below a block, Block lands exactly on
// boundaries, and 1999 crosses one boundary per write. Every one of them must leave the reference
// bytes.
TEST(CompressedStreamAppend, SmallWritesStoreWhatOneWriteStores) {
    const std::vector<uint8_t> data = TextLike(5 * Block + 321);
    for (uint8_t algorithm : {ZDBCompressionZlib, ZDBCompressionBzip, ZDBCompressionPpm}) {
        const TStoredValue once = WriteAtOnce(data, algorithm);
        for (size_t piece : {size_t{1}, size_t{7}, size_t{333}, size_t{Block}, size_t{1999}}) {
            SCOPED_TRACE(testing::Message()
                         << "algorithm " << int{algorithm} << " piece " << piece);
            TZDBMemoryStream store;
            TZDBCompressedBLOBStream stream(store, false, true, Params(algorithm));
            WriteInPieces(stream, data.data(), data.size(), piece);
            // The size already counts bytes still pending in the partial last block.
            EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(data.size()));
            ExpectSameValue(stream.Parameters(), store, once);
            EXPECT_EQ(ReadAll(stream), data);
        }
    }
}

// 51200 bytes in 4096-byte chunks is twelve full chunks and one of 2048. All of them fall inside a
// single 65536-byte block.
TEST(CompressedStreamAppend, PartialBlockIsCompressedOnlyWhenFullOrFlushed) {
    // A picture arriving in 4 KB chunks into 64 KB blocks.
    const std::vector<uint8_t> picture = RandomBytes(50 * 1024);
    TCountingStream store;
    TZDBCompressedBLOBStream stream(store, false, true, Params(ZDBCompressionZlib, 65536));
    WriteInPieces(stream, picture.data(), picture.size(), 4096);
    // While the only block is partial, nothing has reached the store.
    EXPECT_EQ(store.Writes, 0);
    EXPECT_EQ(store.GetSize(), 0);
    // Flushing compresses the pending block: one write for its header and one for its data.
    stream.Flush();
    EXPECT_EQ(store.Writes, 2); // one header and one compressed block
    // A second flush with nothing new pending writes nothing.
    stream.Flush();
    EXPECT_EQ(store.Writes, 2);
    // 51200 is below 65536, so the whole picture is one block.
    EXPECT_EQ(stream.Parameters().BlockCount, 1);
    EXPECT_EQ(ReadAll(stream), picture);
}

TEST(CompressedStreamAppend, StoredFormIsCompleteWheneverItIsAskedFor) {
    // Appending goes on after each request for the stored form, in the same stream or in one
    // reopened over a stored partial block; the result is still the single write's.
    const std::vector<uint8_t> data = TextLike(4 * Block + 77, 3);
    const TStoredValue once = WriteAtOnce(data, ZDBCompressionZlib);
    // 450 falls inside block 1, 1450 inside block 2, 2999 one byte before the 3000 boundary and
    // 3001 one byte after it; the value is 4077 bytes long.
    const size_t cuts[] = {450, 1450, 2999, 3001};
    TZDBMemoryStream store;
    TZDBCompressedBLOBStreamParams params = Params(ZDBCompressionZlib);
    size_t from = 0;
    // Five rounds: one per cut, plus a last round that runs to the end of the data.
    for (size_t i = 0; i <= std::size(cuts); ++i) {
        const size_t to = i < std::size(cuts) ? cuts[i] : data.size();
        // The third argument is true only in round 0, which creates the value. Later rounds reopen
        // the store with the parameters the previous stream ended with.
        TZDBCompressedBLOBStream stream(store, false, i == 0, params);
        // Writes are taken only at the end of the value, so each reopened stream first moves
        // there.
        stream.Seek(0, TSeekOrigin::End);
        WriteInPieces(stream, data.data() + from, to - from, 100);
        // i % 3 rotates the request over rounds 0 to 4 as 0, 1, 2, 0, 1: stored size, compression
        // ratio, then a full read.
        switch (i % 3) {
        case 0:
            EXPECT_GT(stream.StoredSize(), 0);
            break;
        case 1:
            EXPECT_NE(stream.CompressionRatio(), 0.0);
            break;
        default:
            EXPECT_EQ(ReadAll(stream), std::vector<uint8_t>(data.begin(), data.begin() + to));
        }
        // These parameters describe the value as the next round's stream must find it.
        params = stream.Parameters();
        from = to;
    }
    ExpectSameValue(params, store, once);
}

// 3600 bytes in 50-byte writes leave the last 600 bytes pending in the fourth block. SetSize(3250)
// then cuts inside that pending block, keeping 250 of its bytes.
TEST(CompressedStreamAppend, ShrinkingKeepsPendingBytes) {
    const std::vector<uint8_t> data = TextLike(3 * Block + 600, 5);
    TZDBMemoryStream store;
    TZDBCompressedBLOBStream stream(store, false, true, Params(ZDBCompressionBzip));
    WriteInPieces(stream, data.data(), data.size(), 50);
    stream.SetSize(3 * Block + 250);
    const std::vector<uint8_t> kept(data.begin(), data.begin() + 3 * Block + 250);
    EXPECT_EQ(ReadAll(stream), kept);
    // The truncated value must equal a single write of the kept 3250 bytes.
    const TStoredValue expected = WriteAtOnce(kept, ZDBCompressionBzip);
    ExpectSameValue(stream.Parameters(), store, expected);
}
