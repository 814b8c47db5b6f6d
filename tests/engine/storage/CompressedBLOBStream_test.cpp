// Compressed BLOB streams: the block chain they write, reading anywhere in it, appending,
// truncating, and what damaged or cut stored forms do.
#include "engine/storage/CompressedBLOBStream.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBCrc32.h"
#include "engine/base/ZDBMemoryStream.h"
#include "engine/storage/Compression.h"
#include "engine/storage/CompressionTestData.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace compression_test;

namespace {

// Block size of every value this file writes, except where a test sets BlockSize itself.
constexpr int32_t Block = 1000;

// Mirrors the 20-byte little-endian header at the start of each block: stored size at offset 0,
// uncompressed size at 4, CRC at 8 and the 8-byte next offset at 12. Position is where the header
// was found and is not a stored field.
struct THeader {
    int32_t StoredSize, UncompressedSize;
    uint32_t Crc;
    int64_t NextOffset, Position;
};

// All helpers share one in-memory store; tests that loop clear it with SetSize(0) before each
// case.
class CompressedStream : public ::testing::Test {
protected:
    TZDBCompressedBLOBStreamParams Params(uint8_t algorithm = ZDBCompressionZlib,
                                          uint8_t mode = 5) {
        TZDBCompressedBLOBStreamParams p;
        p.BlockSize = Block;
        p.Algorithm = algorithm;
        p.Mode = mode;
        return p;
    }

    // Writes the data in uneven pieces into a new value and returns its parameters.
    TZDBCompressedBLOBStreamParams WriteValue(const std::vector<uint8_t>& data,
                                              TZDBCompressedBLOBStreamParams params) {
        // True as the third argument creates a new value at params.StartPosition. Pieces of 777
        // never divide 1000, so writes straddle block boundaries. For example, 5500 bytes go in as
        // seven pieces of 777 and one of 61.
        TZDBCompressedBLOBStream stream(store_, false, true, params);
        for (size_t at = 0; at < data.size();) {
            const auto piece = static_cast<int32_t>(std::min<size_t>(777, data.size() - at));
            EXPECT_EQ(stream.Write(data.data() + at, piece), piece);
            at += static_cast<size_t>(piece);
        }
        // Taken while the stream is still alive, before it is destroyed on return.
        return stream.Parameters();
    }

    std::unique_ptr<TZDBCompressedBLOBStream> Open(const TZDBCompressedBLOBStreamParams& params,
                                                   bool tolerant = false) {
        // False as the third argument reopens an existing value described by params; tolerant is
        // passed as the second argument.
        return std::make_unique<TZDBCompressedBLOBStream>(store_, tolerant, false, params);
    }

    // Reads in chunks until Read returns 0 or less. The default 613 does not divide a block, so
    // reads start and end mid-block.
    static std::vector<uint8_t> ReadAll(TZDBCompressedBLOBStream& stream, int32_t piece = 613) {
        std::vector<uint8_t> out;
        stream.Seek(0, TSeekOrigin::Beginning);
        std::vector<uint8_t> buffer(static_cast<size_t>(piece));
        for (int32_t n; (n = stream.Read(buffer.data(), piece)) > 0;)
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        return out;
    }

    // The chain as stored, walked by NextOffset from the start position.
    std::vector<THeader> Headers(int64_t start = 0) {
        std::vector<THeader> headers;
        const uint8_t* bytes = store_.Memory();
        // Each header's NextOffset is added to its own position to reach the next. For example, a
        // header at 0 with stored size 300 has NextOffset 320, so the next header sits at 320.
        for (int64_t at = start; at < store_.GetSize();) {
            THeader h{zdb::LoadLE<int32_t>(bytes + at), zdb::LoadLE<int32_t>(bytes + at + 4),
                      zdb::LoadLE<uint32_t>(bytes + at + 8), zdb::LoadLE<int64_t>(bytes + at + 12),
                      at};
            headers.push_back(h);
            at += h.NextOffset;
        }
        return headers;
    }

    // Checks the stored form: headers chained to the end of the stream, sizes, CRCs.
    void ExpectChain(const std::vector<uint8_t>& data, uint8_t algorithm, int64_t start = 0) {
        const std::vector<THeader> headers = Headers(start);
        // One header per started block. For example, 4300 bytes need (4300 + 999) / 1000 = 5.
        ASSERT_EQ(headers.size(), (data.size() + Block - 1) / Block);
        for (size_t i = 0; i < headers.size(); ++i) {
            const THeader& h = headers[i];
            // Blocks are packed: the next header follows the compressed data directly, with no
            // gap.
            EXPECT_EQ(h.NextOffset, 20 + h.StoredSize);
            const size_t from = i * Block;
            const size_t size = std::min<size_t>(Block, data.size() - from);
            EXPECT_EQ(h.UncompressedSize, static_cast<int32_t>(size));
            // The CRC covers the block's uncompressed bytes, seeded with 0.
            EXPECT_EQ(h.Crc, ZDBCrc32(0, data.data() + from, size));
            std::vector<uint8_t> out;
            // The compressed data starts right after the 20-byte header and must decompress on its
            // own.
            ASSERT_TRUE(DecompressBuffer(algorithm, store_.Memory() + h.Position + 20, h.StoredSize,
                                         h.UncompressedSize, out));
            EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + from));
        }
        if (!headers.empty()) {
            // The last block ends exactly at the end of the store, so nothing trails the chain.
            EXPECT_EQ(headers.back().Position + headers.back().NextOffset, store_.GetSize());
        }
    }

    TZDBMemoryStream store_;
};

} // namespace

TEST_F(CompressedStream, RoundTripsEveryAlgorithm) {
    // Text that compresses, random bytes that do not, and 3000 zeros, which are an exact multiple
    // of Block.
    const std::vector<std::vector<uint8_t>> inputs = {TextLike(5500), RandomBytes(4321),
                                                      std::vector<uint8_t>(3000, 0)};
    for (uint8_t algorithm : {ZDBCompressionZlib, ZDBCompressionBzip, ZDBCompressionPpm})
        for (const auto& data : inputs) {
            SCOPED_TRACE(testing::Message() << int(algorithm) << " size " << data.size());
            store_.SetSize(0);
            const auto params = WriteValue(data, Params(algorithm, 9));
            // The block count is the size rounded up to whole blocks: 5500, 4321 and 3000 give 6,
            // 5 and 3.
            EXPECT_EQ(params.BlockCount, static_cast<int64_t>((data.size() + Block - 1) / Block));
            EXPECT_EQ(params.UncompressedSize, static_cast<int64_t>(data.size()));
            ExpectChain(data, algorithm);
            auto reopened = Open(params);
            EXPECT_EQ(reopened->GetSize(), static_cast<int64_t>(data.size()));
            EXPECT_EQ(ReadAll(*reopened), data);
        }
}

TEST_F(CompressedStream, BlocksFollowTheValueLength) {
    // Exactly two blocks' worth: two full blocks, no empty third one.
    const std::vector<uint8_t> data = TextLike(2 * Block);
    // 2000 bytes fill exactly two blocks.
    auto params = WriteValue(data, Params());
    EXPECT_EQ(params.BlockCount, 2);
    ExpectChain(data, ZDBCompressionZlib);

    // One more byte after a full block makes a new one-byte block.
    auto stream = Open(params);
    stream->Seek(0, TSeekOrigin::End);
    const uint8_t extra = 'x';
    EXPECT_EQ(stream->Write(&extra, 1), 1);
    // 2001 bytes need three blocks, and the third holds one byte. The parameters are asked for
    // here, before the chain is checked.
    EXPECT_EQ(stream->Parameters().BlockCount, 3);
    std::vector<uint8_t> expected = data;
    expected.push_back(extra);
    ExpectChain(expected, ZDBCompressionZlib);

    // Appending to a partial last block rewrites that block in place.
    const int64_t lastPosition = Headers()[2].Position;
    const std::vector<uint8_t> more = TextLike(300, 4);
    EXPECT_EQ(stream->Write(more.data(), 300), 300);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(stream->Parameters().BlockCount, 3);
    // The grown block keeps its place instead of being added as a new block after the old one.
    EXPECT_EQ(Headers()[2].Position, lastPosition);
    ExpectChain(expected, ZDBCompressionZlib);
    // A fresh stream opened with the updated parameters must read the grown value.
    EXPECT_EQ(ReadAll(*Open(stream->Parameters())), expected);
}

TEST_F(CompressedStream, SeeksAndReadsAtBlockBoundaries) {
    const std::vector<uint8_t> data = TextLike(3 * Block + 10);
    auto stream = Open(WriteValue(data, Params(ZDBCompressionPpm, 5)));
    // Each case seeks to at and reads count bytes; expected is what the read must return. The
    // value is 3010 bytes. 999+2 straddles a boundary; 1995+1010 runs through block 2 into block
    // 3; from 3000 only 10 bytes remain; from 3010 or 5000, nothing.
    struct {
        int64_t at;
        int32_t count;
        int32_t expected;
    } cases[] = {{Block - 1, 2, 2},           {Block, 1, 1},
                 {2 * Block - 5, 1010, 1010}, {3 * Block, 100, 10},
                 {3 * Block + 9, 5, 1},       {3 * Block + 10, 5, 0},
                 {5 * Block, 5, 0},           {0, 3 * Block + 10, 3 * Block + 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // Seek returns the new position, even past the end, as 5000 shows.
        EXPECT_EQ(stream->Seek(c.at, TSeekOrigin::Beginning), c.at);
        std::vector<uint8_t> buffer(static_cast<size_t>(c.count));
        ASSERT_EQ(stream->Read(buffer.data(), c.count), c.expected);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.expected, data.begin() + c.at));
        // The position advances by exactly the bytes read.
        EXPECT_EQ(stream->GetPosition(), c.at + c.expected);
    }
    // From the end, -3 gives 3010 - 3 = 3007. Then +2 from the current position gives 3009. A
    // negative absolute seek returns -1 and leaves the position at 3009.
    EXPECT_EQ(stream->Seek(-3, TSeekOrigin::End), 3 * Block + 7);
    EXPECT_EQ(stream->Seek(2, TSeekOrigin::Current), 3 * Block + 9);
    EXPECT_EQ(stream->Seek(-1, TSeekOrigin::Beginning), -1);
    EXPECT_EQ(stream->GetPosition(), 3 * Block + 9);
    uint8_t byte = 0;
    // Zero and negative counts read nothing.
    EXPECT_EQ(stream->Read(&byte, 0), 0);
    EXPECT_EQ(stream->Read(&byte, -4), 0);
}

TEST_F(CompressedStream, WritesOnlyAppend) {
    const std::vector<uint8_t> data = TextLike(2500);
    auto stream = Open(WriteValue(data, Params()));
    const std::vector<uint8_t> before(store_.Memory(), store_.Memory() + store_.GetSize());
    stream->Seek(100, TSeekOrigin::Beginning);
    // A write before the end is refused: it returns 0 and the stored bytes stay identical.
    EXPECT_EQ(stream->Write("zz", 2), 0);
    EXPECT_EQ(std::vector<uint8_t>(store_.Memory(), store_.Memory() + store_.GetSize()), before);
    EXPECT_EQ(stream->GetSize(), 2500);

    // Beyond the end the gap is filled with zeros first.
    stream->Seek(3200, TSeekOrigin::Beginning);
    // The end is 2500, so 700 zero bytes go in before 'a' and 'b'.
    EXPECT_EQ(stream->Write("ab", 2), 2);
    std::vector<uint8_t> expected = data;
    expected.resize(3200, 0);
    expected.push_back('a');
    expected.push_back('b');
    EXPECT_EQ(stream->GetSize(), 3202);
    stream->Flush(); // the partial last block is stored once flushed
    ExpectChain(expected, ZDBCompressionZlib);
    EXPECT_EQ(ReadAll(*stream), expected);
}

TEST_F(CompressedStream, SetSizeCutsAndExtends) {
    const std::vector<uint8_t> data = TextLike(4 * Block + 300);
    auto stream = Open(WriteValue(data, Params(ZDBCompressionBzip, 1)));
    // The position starts at the end, 4300, so the cut has to move it.
    stream->Seek(0, TSeekOrigin::End);

    // Into the middle of block 2: the block is rewritten where it was, the stream cut after it.
    stream->SetSize(Block + 400);
    // The position is pulled back to the new size, 1400.
    EXPECT_EQ(stream->GetPosition(), Block + 400);
    // 1400 bytes are one full block and a 400-byte one.
    EXPECT_EQ(stream->Parameters().BlockCount, 2);
    std::vector<uint8_t> expected(data.begin(), data.begin() + Block + 400);
    ExpectChain(expected, ZDBCompressionBzip);

    // Appending again continues the chain.
    const std::vector<uint8_t> more = RandomBytes(1500);
    // 1400 + 1500 = 2900 bytes, so the chain grows to three blocks.
    EXPECT_EQ(stream->Write(more.data(), 1500), 1500);
    expected.insert(expected.end(), more.begin(), more.end());
    stream->Flush();
    ExpectChain(expected, ZDBCompressionBzip);
    EXPECT_EQ(ReadAll(*Open(stream->Parameters())), expected);

    // At a block boundary whole blocks go; growing adds zeros; the same size changes nothing.
    stream->SetSize(2 * Block);
    expected.resize(2 * Block);
    ExpectChain(expected, ZDBCompressionBzip);
    stream->SetSize(2 * Block);
    // Growing from 2000 to 3001 appends zeros: one more full block and a one-byte fourth block.
    stream->SetSize(3 * Block + 1);
    expected.resize(3 * Block + 1, 0);
    ExpectChain(expected, ZDBCompressionBzip);
    EXPECT_EQ(ReadAll(*stream), expected);
    // Size 0 leaves no blocks, and the store shrinks back to StartPosition, here 0.
    stream->SetSize(0);
    EXPECT_EQ(stream->Parameters().BlockCount, 0);
    EXPECT_EQ(store_.GetSize(), 0);

    // The message shows ExtensionSize as NewSize minus UncompressedSize: -1 - 0 = -1.
    ExpectError([&] { stream->SetSize(-1); },
                "Invalid extension size. NewSize = -1, UncompressedSize = 0, ExtensionSize = -1",
                10098);
}

TEST_F(CompressedStream, FlippedByteFailsOnlyReadsOfItsBlock) {
    const std::vector<uint8_t> data = TextLike(5 * Block);
    for (uint8_t algorithm : {ZDBCompressionZlib, ZDBCompressionBzip, ZDBCompressionPpm}) {
        for (bool inCrc : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(algorithm) << (inCrc ? " crc" : " data"));
            store_.SetSize(0);
            const auto params = WriteValue(data, Params(algorithm, 5));
            const THeader third = Headers()[2];
            // Byte 9 is the second byte of the little-endian CRC at offset 8, so 0x10 there flips
            // 0x1000 in the CRC value. Otherwise a byte in the middle of the compressed data is
            // flipped.
            store_.Memory()[third.Position + (inCrc ? 9 : 20 + third.StoredSize / 2)] ^= 0x10;
            auto stream = Open(params);
            std::vector<uint8_t> buffer(Block);
            // The zero-based blocks 0, 1, 3 and 4 are untouched and must still read whole.
            for (int block : {0, 1, 3, 4}) {
                stream->Seek(block * Block, TSeekOrigin::Beginning);
                ASSERT_EQ(stream->Read(buffer.data(), Block), Block);
                EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), data.begin() + block * Block));
            }
            // Reads touching block 3, also one that starts in block 2.
            for (int64_t at :
                 {int64_t{2 * Block}, int64_t{2 * Block - 10}, int64_t{3 * Block - 1}}) {
                stream->Seek(at, TSeekOrigin::Beginning);
                // With only the stored CRC changed, the data decompresses, and the CRC check
                // reports the true checksum against the altered one.
                if (inCrc) {
                    const uint32_t crc = ZDBCrc32(0, data.data() + 2 * Block, Block);
                    ExpectError([&] { stream->Read(buffer.data(), 20); },
                                "Decompress buffer failed. CheckSum = " + std::to_string(crc) +
                                    ", Header.Crc32 = " + std::to_string(crc ^ 0x1000),
                                10089);
                } else {
                    // Which step notices damaged compressed data depends on the algorithm, so any
                    // of codes 10087 to 10089 is accepted, as long as the message has the same
                    // start.
                    try {
                        stream->Read(buffer.data(), 20);
                        ADD_FAILURE() << "damaged block read";
                    } catch (const EZDBException& e) {
                        EXPECT_EQ(e.Message().rfind("Decompress buffer failed. ", 0), 0u)
                            << e.Message();
                        EXPECT_TRUE(e.NativeError() >= 10087 && e.NativeError() <= 10089);
                    }
                }
            }
        }
    }
}

TEST_F(CompressedStream, CutStoredFormIsAnErrorOrTolerated) {
    const std::vector<uint8_t> data = TextLike(4 * Block);
    const auto params = WriteValue(data, Params());
    const std::vector<THeader> headers = Headers();
    const int64_t full = store_.GetSize();
    // Cut inside block 3's data, then inside its header.
    for (int64_t cut : {headers[2].Position + 25, headers[2].Position + 7}) {
        SCOPED_TRACE(cut);
        store_.SetSize(cut);
        // A cut header needs at least the header's end, Position + 20. A cut in the data needs the
        // whole block, which ends where the next header starts.
        const int64_t needed =
            cut < headers[2].Position + 20 ? headers[2].Position + 20 : headers[3].Position;
        ExpectError([&] { Open(params); },
                    "Stream size = " + std::to_string(cut) +
                        " too small. Should be at least = " + std::to_string(needed),
                    10082);
        // A tolerant open keeps the two whole blocks before the cut: 2000 bytes.
        auto tolerant = Open(params, true);
        EXPECT_EQ(tolerant->Parameters().BlockCount, 2);
        EXPECT_EQ(ReadAll(*tolerant), std::vector<uint8_t>(data.begin(), data.begin() + 2 * Block));
        // Back to the full length before the next cut.
        store_.SetSize(full);
    }
}

TEST_F(CompressedStream, DamagedHeadersAndDescriptorsAreErrors) {
    // 3500 bytes make three full blocks and a 500-byte last one.
    const std::vector<uint8_t> data = TextLike(3 * Block + 500);
    const auto params = WriteValue(data, Params());
    // Each case starts again from these bytes.
    const std::vector<uint8_t> pristine(store_.Memory(), store_.Memory() + store_.GetSize());
    const int64_t second = Headers()[1].Position;
    struct {
        const char* what;
        // Offsets in the second header: 0 is the stored size, 4 the uncompressed size and 12 the
        // next offset. A block that is not last must be full, so 999 there is rejected. A next
        // offset of 7 is less than 20 plus the stored size, so it does not point past the data.
        int offset; // within the second header
        int64_t value;
        int width;
        int32_t code;
    } cases[] = {
        {"uncompressed size above the block size", 4, Block + 1, 4, 10084},
        {"uncompressed size 0", 4, 0, 4, 10084},
        {"partial block before the last", 4, Block - 1, 4, 10084},
        {"negative stored size", 0, -5, 4, 10084},
        {"next offset not after the data", 12, 7, 8, 10084},
        {"stored size beyond the stream", 0, 1 << 30, 4, 10084},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::copy(pristine.begin(), pristine.end(), store_.Memory());
        uint8_t* at = store_.Memory() + second + c.offset;
        // Width 4 writes a 32-bit field; width 8 writes the 64-bit next offset.
        if (c.width == 4)
            zdb::StoreLE<int32_t>(at, static_cast<int32_t>(c.value));
        else
            zdb::StoreLE<int64_t>(at, c.value);
        try {
            Open(params);
            ADD_FAILURE() << "opened";
        } catch (const EZDBException& e) {
            EXPECT_EQ(e.NativeError(), c.code) << e.Message();
        }
    }
    // Both the stored size and the next offset moved past the end of the stream.
    std::copy(pristine.begin(), pristine.end(), store_.Memory());
    // The stored size and the next offset agree with each other here, so the failure is the size
    // check. It asks for second + 2^30 + 20 bytes.
    zdb::StoreLE<int32_t>(store_.Memory() + second, 1 << 30);
    zdb::StoreLE<int64_t>(store_.Memory() + second + 12, (1 << 30) + 20);
    ExpectError([&] { Open(params); },
                "Stream size = " + std::to_string(pristine.size()) +
                    " too small. Should be at least = " + std::to_string(second + (1 << 30) + 20),
                10082);

    // A descriptor that disagrees with the chain: never a silently shorter or empty value.
    std::copy(pristine.begin(), pristine.end(), store_.Memory());
    auto wrong = params;
    // With no blocks to hold 3500 bytes, the descriptor contradicts itself.
    wrong.BlockCount = 0;
    ExpectError([&] { Open(wrong); }, "Invalid uncompressed size = 3500. Blocks hold = 0", 10100);
    wrong = params;
    // Two blocks hold at most 2000 of the 3500 bytes.
    wrong.BlockCount = 2;
    ExpectError([&] { Open(wrong); }, "Invalid uncompressed size = 3500. Blocks hold = 2000",
                10100);
    wrong = params;
    // A negative size is rejected with its own code, 10099.
    wrong.UncompressedSize = -1;
    ExpectError([&] { Open(wrong); },
                "Invalid compressed stream parameters. BlockSize = 1000, BlockCount = 4, "
                "UncompressedSize = -1, StartPosition = 0",
                10099);
    wrong = params;
    // The chain has only four blocks, so a fifth header would start at the store's end and need 20
    // more bytes.
    wrong.BlockCount = 9;
    ExpectError([&] { Open(wrong); },
                "Stream size = " + std::to_string(pristine.size()) +
                    " too small. Should be at least = " + std::to_string(pristine.size() + 20),
                10082);
}

TEST_F(CompressedStream, IncompressiblePicturesAlwaysWrite) {
    // JPEG and PNG data is compressed already; every algorithm must still take it.
    const std::vector<uint8_t> picture = RandomBytes(7 * Block + 123, 99);
    for (uint8_t algorithm : {ZDBCompressionZlib, ZDBCompressionBzip, ZDBCompressionPpm})
        for (uint8_t mode : {1, 9}) {
            store_.SetSize(0);
            auto params = Params(algorithm, mode);
            // BlockSize 0 makes the stream choose DefaultCompressedBlockSize(mode), which the test
            // checks after the write.
            params.BlockSize = 0; // the mode's default block
            TZDBCompressedBLOBStream stream(store_, false, true, params);
            EXPECT_EQ(stream.Write(picture.data(), static_cast<int32_t>(picture.size())),
                      static_cast<int32_t>(picture.size()));
            EXPECT_EQ(stream.Parameters().BlockSize, DefaultCompressedBlockSize(mode));
            // Random bytes do not shrink, so the ratio is zero or below.
            EXPECT_LE(stream.CompressionRatio(), 0.0);
            EXPECT_EQ(ReadAll(*Open(stream.Parameters())), picture);
        }
}

TEST_F(CompressedStream, StartPositionKeepsWhatIsBefore) {
    // These 17 bytes sit before the value and must survive every step.
    const std::string prefix = "owner's own bytes";
    store_.Write(prefix.data(), static_cast<int32_t>(prefix.size()));
    auto params = Params(ZDBCompressionPpm, 3);
    // The value's chain starts right after the prefix.
    params.StartPosition = static_cast<int64_t>(prefix.size());
    const std::vector<uint8_t> data = TextLike(2345);
    params = WriteValue(data, params);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(store_.Memory()), prefix.size()), prefix);
    ExpectChain(data, ZDBCompressionPpm, params.StartPosition);
    auto stream = Open(params);
    EXPECT_EQ(ReadAll(*stream), data);
    // The stored size counts only the bytes from StartPosition on.
    EXPECT_EQ(stream->StoredSize(), store_.GetSize() - params.StartPosition);
    // The text compresses well, so the ratio exceeds 50.
    EXPECT_GT(stream->CompressionRatio(), 50.0);
    stream->SetSize(0);
    // Size 0 shrinks the store back to the prefix alone.
    EXPECT_EQ(store_.GetSize(), static_cast<int64_t>(prefix.size()));
}

TEST_F(CompressedStream, EmptyValue) {
    // An empty value writes nothing: no blocks and no bytes.
    const auto params = WriteValue({}, Params());
    EXPECT_EQ(params.BlockCount, 0);
    EXPECT_EQ(params.UncompressedSize, 0);
    EXPECT_EQ(store_.GetSize(), 0);
    auto stream = Open(params);
    uint8_t byte;
    EXPECT_EQ(stream->Read(&byte, 1), 0);
    // With nothing stored, the ratio is 0.
    EXPECT_EQ(stream->CompressionRatio(), 0.0);
}

TEST_F(CompressedStream, UncompressedValueLivesInTheStream) {
    // Without compression the value is kept as raw bytes after StartPosition 4, with no block
    // chain; BlockCount stays 0.
    auto params = Params(ZDBCompressionNone, 0);
    params.StartPosition = 4;
    store_.Write("head", 4);
    const std::vector<uint8_t> data = RandomBytes(3000);
    params = WriteValue(data, params);
    EXPECT_EQ(params.UncompressedSize, 3000);
    EXPECT_EQ(params.BlockCount, 0);
    // The 4-byte head plus 3000 raw bytes.
    EXPECT_EQ(store_.GetSize(), 3004);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), store_.Memory() + 4));
    auto stream = Open(params);
    EXPECT_EQ(ReadAll(*stream), data);
    stream->SetSize(10);
    // Truncating to 10 leaves 4 + 10 = 14 bytes in the store.
    EXPECT_EQ(store_.GetSize(), 14);

    params.UncompressedSize = 11;
    // A claimed 11 bytes needs 4 + 11 = 15, but the store has 14.
    ExpectError([&] { Open(params); }, "Stream size = 14 too small. Should be at least = 15",
                10081);
    // A tolerant open accepts the shorter value and reports the 10 bytes that are present.
    EXPECT_EQ(Open(params, true)->GetSize(), 10);
}

// Random bytes opened as a stored form with random descriptors: an engine error or some
// bytes, never a crash or a hang. Run it under the sanitizer build as well.
TEST_F(CompressedStream, RandomStoredFormsNeverCrash) {
    // The fixed seed makes every round repeatable.
    std::mt19937 random(77);
    const std::vector<uint8_t> data = TextLike(3 * Block + 1);
    for (int round = 0; round < 200; ++round) {
        store_.SetSize(0);
        // Algorithm ids 1, 2 and 3 in turn.
        const uint8_t algorithm = static_cast<uint8_t>(1 + round % 3);
        auto params = WriteValue(data, Params(algorithm, 5));
        // Even rounds replace the whole store with up to 4999 random bytes; odd rounds flip 1 to 6
        // random bytes of a valid 3001-byte chain.
        if (round % 2 == 0) {
            const std::vector<uint8_t> noise = RandomBytes(random() % 5000, random());
            store_.SetSize(0);
            store_.Write(noise.data(), static_cast<int32_t>(noise.size()));
        } else {
            for (int flips = 1 + random() % 6; flips > 0; --flips)
                store_.Memory()[random() % store_.GetSize()] ^= static_cast<uint8_t>(random());
        }
        // Descriptors are random too: 0 to 7 blocks and 0 to 4999 bytes.
        params.BlockCount = random() % 8;
        params.UncompressedSize = random() % 5000;
        const bool tolerant = random() % 2 == 0;
        // An engine exception is the accepted failure and is swallowed. Any other exception fails
        // the test. A successful read must return exactly GetSize bytes.
        try {
            auto stream = Open(params, tolerant);
            std::vector<uint8_t> out = ReadAll(*stream, 1 + static_cast<int32_t>(random() % 3000));
            EXPECT_EQ(static_cast<int64_t>(out.size()), stream->GetSize());
        } catch (const EZDBException&) {
        }
    }
}

namespace {

// A stream that decompresses blocks straight from the stored bytes in memory, as a BLOB
// field's stream does with a value read from the table.
class TInPlaceStream : public TZDBCompressedBLOBStream {
public:
    // Opens an existing value strictly, and keeps the store so that block bytes can be handed out
    // from its memory.
    TInPlaceStream(TZDBMemoryStream& store, const TZDBCompressedBLOBStreamParams& params)
        : TZDBCompressedBLOBStream(store, false, false, params), store_(store) {}
    // How many times a block's bytes were served straight from memory.
    int32_t InPlace = 0;

protected:
    const uint8_t* StoredBytes(int64_t position, int32_t count) override {
        // Ranges outside the store get nullptr. Otherwise the result points into the store's
        // memory at position, and the call is counted.
        if (position < 0 || position + count > store_.GetSize()) return nullptr;
        ++InPlace;
        return store_.Memory() + position;
    }

private:
    TZDBMemoryStream& store_;
};

// Blocks of text (compressed) and of random bytes (which deflate keeps in stored form).
std::vector<uint8_t> TextAndNoise(size_t size) {
    // Every second block, starting at offset 1000, is overwritten with random bytes; the copy is
    // clipped at size. For example, with 4517 bytes, the ranges 1000–1999 and 3000–3999 become
    // noise.
    std::vector<uint8_t> data = TextLike(size);
    const std::vector<uint8_t> noise = RandomBytes(size);
    for (size_t at = Block; at < size; at += 2 * Block)
        std::copy(noise.begin() + at, noise.begin() + std::min(size, at + Block),
                  data.begin() + at);
    return data;
}

// Every way of reading the whole value: one read, block-sized reads (each block whole), small
// pieces (blocks in part), and a read from the middle of a block across whole ones.
std::vector<std::vector<uint8_t>> EveryWayOfReading(TZDBCompressedBLOBStream& stream) {
    // Four sequential readings, in pieces of the whole size, Block, 613 and 1, then a split
    // reading.
    const auto size = static_cast<int32_t>(stream.GetSize());
    std::vector<std::vector<uint8_t>> ways;
    for (int32_t piece : {size, Block, 613, 1}) {
        std::vector<uint8_t> out(static_cast<size_t>(size));
        stream.Seek(0, TSeekOrigin::Beginning);
        // The last piece is clipped to what remains.
        for (int32_t at = 0; at < size; at += piece)
            EXPECT_EQ(stream.Read(out.data() + at, std::min(piece, size - at)),
                      std::min(piece, size - at));
        ways.push_back(std::move(out));
    }
    std::vector<uint8_t> out(static_cast<size_t>(size));
    // The split reading reads from the middle to the end, then the head. middle is 500, or the
    // size if that is smaller; with size 1 the first read asks for 0 bytes.
    const int32_t middle = std::min(size, Block / 2);
    stream.Seek(middle, TSeekOrigin::Beginning);
    EXPECT_EQ(stream.Read(out.data() + middle, size - middle), size - middle);
    stream.Seek(0, TSeekOrigin::Beginning);
    EXPECT_EQ(stream.Read(out.data(), middle), middle);
    ways.push_back(std::move(out));
    return ways;
}

} // namespace

TEST_F(CompressedStream, WholeBlocksAndPartsReadTheSameBytesInPlaceOrNot) {
    for (uint8_t algorithm : {ZDBCompressionZlib, ZDBCompressionBzip, ZDBCompressionPpm})
        for (uint8_t mode : {0, 1})
            for (size_t size : {size_t{1}, size_t{Block - 1}, size_t{Block}, size_t{Block + 1},
                                size_t{4 * Block}, size_t{4 * Block + 517}}) {
                SCOPED_TRACE(testing::Message()
                             << int(algorithm) << " mode " << int(mode) << " size " << size);
                store_.SetSize(0);
                const std::vector<uint8_t> data = TextAndNoise(size);
                const auto params = WriteValue(data, Params(algorithm, mode));
                TInPlaceStream inPlace(store_, params);
                for (const std::vector<uint8_t>& read : EveryWayOfReading(inPlace))
                    EXPECT_EQ(read, data);
                // The in-place path must have been used at least once.
                EXPECT_GT(inPlace.InPlace, 0);
                // The same readings through a stream that does not override StoredBytes.
                for (const std::vector<uint8_t>& read : EveryWayOfReading(*Open(params)))
                    EXPECT_EQ(read, data);
            }
}

// Every flipped byte of a block that deflate compressed (its zlib header, code tables, data
// and trailer) either leaves the bytes right (the trailer: its Adler-32 is not checked) or
// fails the reads of that block with a clean engine error; never wrong bytes. Read whole and
// in part, in place and not.
TEST_F(CompressedStream, EveryFlippedByteOfADeflatedBlockFailsCleanlyOrReadsRight) {
    std::vector<uint8_t> data(3 * Block);
    std::mt19937 random(8);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>((i / 37) % 5 * 40 + (random() & 1));
    const auto params = WriteValue(data, Params(ZDBCompressionZlib, 1));
    const THeader second = Headers()[1];
    // After zlib's 2-byte header, bits 1–2 of deflate's first block byte give the block type. A
    // nonzero type means the zero-based block 1 was compressed rather than kept in stored form.
    ASSERT_NE(store_.Memory()[second.Position + 22] & 0x06, 0) << "block 2 is stored";
    const std::vector<uint8_t> expected(data.begin() + Block, data.begin() + 2 * Block);
    size_t failed = 0;
    // Every data byte of that block is flipped alone, with masks 0x01 and 0x80, and restored
    // before the next flip.
    for (int64_t at = second.Position + 20; at < second.Position + second.NextOffset; ++at) {
        for (uint8_t mask : {0x01, 0x80}) {
            SCOPED_TRACE(testing::Message()
                         << "byte " << at - second.Position << " mask " << int(mask));
            store_.Memory()[at] ^= mask;
            // New streams are opened after each flip.
            TInPlaceStream inPlace(store_, params);
            auto plain = Open(params);
            for (TZDBCompressedBLOBStream* s :
                 {static_cast<TZDBCompressedBLOBStream*>(&inPlace),
                  static_cast<TZDBCompressedBLOBStream*>(plain.get())}) {
                for (auto [offset, count] :
                     {std::pair<int32_t, int32_t>{0, Block}, {Block / 2, 30}}) {
                    std::vector<uint8_t> buffer(static_cast<size_t>(count));
                    s->Seek(Block + offset, TSeekOrigin::Beginning);
                    // Either the right bytes or an engine error whose message starts with
                    // "Decompress buffer failed." and whose code lies in 10087–10089.
                    try {
                        ASSERT_EQ(s->Read(buffer.data(), count), count);
                        EXPECT_TRUE(
                            std::equal(buffer.begin(), buffer.end(), expected.begin() + offset));
                    } catch (const EZDBException& e) {
                        EXPECT_EQ(e.Message().rfind("Decompress buffer failed. ", 0), 0u)
                            << e.Message();
                        EXPECT_TRUE(e.NativeError() >= 10087 && e.NativeError() <= 10089);
                        ++failed;
                    }
                }
                // The following block must read correctly whatever was flipped.
                s->Seek(2 * Block, TSeekOrigin::Beginning);
                std::vector<uint8_t> third(Block);
                ASSERT_EQ(s->Read(third.data(), Block), Block);
                EXPECT_TRUE(std::equal(third.begin(), third.end(), data.begin() + 2 * Block));
            }
            store_.Memory()[at] ^= mask;
        }
    }
    // At least one flip must have been detected.
    EXPECT_GT(failed, 0u);
}

// A damaged block held in deflate's stored form fails every read that touches it with the
// error inflate and the CRC check gave it, whether it is read whole or in part, in place or
// not; the other blocks read.
TEST_F(CompressedStream, DamagedStoredBlockFailsAlikeWholeOrInPart) {
    // 5000 random bytes do not compress, so deflate keeps each block in stored form.
    const std::vector<uint8_t> data = RandomBytes(5 * Block, 5);
    const auto params = WriteValue(data, Params(ZDBCompressionZlib, 1));
    const THeader third = Headers()[2];
    // zlib header (2), block head (1), LEN (2), NLEN (2), then the bytes.
    const int64_t stream = third.Position + 20;
    // Block type bits 00 mean the stored form.
    ASSERT_EQ(store_.Memory()[stream + 2] & 0x06, 0) << "block 3 is not in stored form";
    const uint32_t crc = ZDBCrc32(0, data.data() + 2 * Block, Block);
    std::vector<uint8_t> flipped(data.begin() + 2 * Block, data.begin() + 3 * Block);
    // The checksum that the damaged "data" case must report comes from the block with byte 100
    // flipped by 0x40.
    flipped[100] ^= 0x40;
    // The inflate failure message gives algorithm 1, the block's stored size and the expected 1000
    // output bytes.
    const std::string failed =
        "Decompress buffer failed. CompAlg = 1, InSize = " + std::to_string(third.StoredSize) +
        ", OutSize = 1000";
    // A byte to flip, the exact message and code that every read must raise, or an empty text with
    // code 0 where only sameness is checked.
    struct TCase {
        const char* name;
        int64_t at;
        uint8_t mask;
        std::string text;
        int32_t code;
    };
    // Flipping a LEN or NLEN byte breaks their complement pair, so inflate fails. Setting bit 0x04
    // in the block head changes the block type. A data byte passes inflate but fails the CRC. The
    // header's low CRC byte ^1 changes the stored CRC by 1.
    const TCase cases[] = {
        {"NLEN", stream + 5, 0x01, failed, 10087},
        {"LEN", stream + 3, 0x10, failed, 10087},
        {"block head: not stored", stream + 2, 0x04, "", 0},
        {"data", stream + 7 + 100, 0x40,
         "Decompress buffer failed. CheckSum = " +
             std::to_string(ZDBCrc32(0, flipped.data(), Block)) +
             ", Header.Crc32 = " + std::to_string(crc),
         10089},
        {"CRC in the header", third.Position + 8, 0x01,
         "Decompress buffer failed. CheckSum = " + std::to_string(crc) +
             ", Header.Crc32 = " + std::to_string(crc ^ 1),
         10089},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        store_.Memory()[c.at] ^= c.mask;
        TInPlaceStream inPlace(store_, params);
        auto plain = Open(params);
        std::vector<uint8_t> buffer(3 * Block);
        // Reset per case, so that the in-place and plain streams must raise the same text.
        std::string first; // the error of the first read, which every other read must repeat
        for (TZDBCompressedBLOBStream* s : {static_cast<TZDBCompressedBLOBStream*>(&inPlace),
                                            static_cast<TZDBCompressedBLOBStream*>(plain.get())}) {
            // The zero-based blocks 0, 1, 3 and 4 are undamaged.
            for (int64_t block : {0, 1, 3, 4}) {
                s->Seek(block * Block, TSeekOrigin::Beginning);
                ASSERT_EQ(s->Read(buffer.data(), Block), Block);
                EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + Block,
                                       data.begin() + block * Block));
            }
            // Block 3 whole, in part, and within a read over blocks 2 to 4.
            for (auto [at, count] : {std::pair<int64_t, int32_t>{2 * Block, Block},
                                     {2 * Block + 100, 20},
                                     {Block, 3 * Block}}) {
                s->Seek(at, TSeekOrigin::Beginning);
                try {
                    s->Read(buffer.data(), count);
                    ADD_FAILURE() << "damaged block read at " << at;
                } catch (const EZDBException& e) {
                    if (first.empty()) first = e.Message();
                    EXPECT_EQ(e.Message(), first);
                    // Code 0 marks the case checked only for sameness.
                    if (c.code != 0) {
                        EXPECT_EQ(e.Message(),
                                  c.text + " - Native error: " + std::to_string(c.code));
                        EXPECT_EQ(e.NativeError(), c.code);
                    }
                }
            }
        }
        // Restore the byte before the next case.
        store_.Memory()[c.at] ^= c.mask;
    }
}
