// zlib compression of whole buffers: the same bytes as zlib's own one-shot compression at the
// level asked for, whatever was compressed before on the thread, except for blocks whose sample
// does not compress, which go out in deflate's stored form; and decompression into a given
// buffer with the outcomes inflate gives (the Adler-32 trailer aside).
#include "engine/storage/ZlibCodec.h"

#include "engine/storage/CompressionTestData.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace compression_test;

namespace {

std::vector<uint8_t> OneShot(int level, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(data.size())));
    uLongf size = out.size();
    EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), level), Z_OK);
    out.resize(size);
    return out;
}

std::vector<uint8_t> Ours(int level, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(ZlibCompressBuffer(level, data.data(), static_cast<int32_t>(data.size()), out));
    return out;
}

std::vector<uint8_t> Back(const std::vector<uint8_t>& packed, size_t size) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(ZlibDecompressBuffer(packed.data(), static_cast<int32_t>(packed.size()),
                                     static_cast<int32_t>(size), out));
    return out;
}

// A block of `size` bytes: random from randomFrom to randomTo, text-like elsewhere.
std::vector<uint8_t> Mixed(size_t size, size_t randomFrom, size_t randomTo) {
    std::vector<uint8_t> data = TextLike(size);
    const std::vector<uint8_t> noise = RandomBytes(size);
    std::copy(noise.begin() + randomFrom, noise.begin() + randomTo, data.begin() + randomFrom);
    return data;
}

TEST(ZlibCodec, EveryLevelInAnyOrderGivesZlibsOwnBytes) {
    const std::vector<uint8_t> text = TextLike(70000);
    for (int level : {9, 1, 6, 0, 5, 2, 9, 3, 7, 4, 8, 1}) {
        SCOPED_TRACE(level);
        const std::vector<uint8_t> packed = Ours(level, text);
        EXPECT_EQ(packed, OneShot(level, text));
        EXPECT_EQ(Back(packed, text.size()), text);
    }
}

// A picture-like block: runs of one grey with a noisy low bit, as an uncompressed bitmap has.
std::vector<uint8_t> BitmapLike(size_t size) {
    std::vector<uint8_t> data = RandomBytes(size, 5);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>((i / 97) % 7 * 30 + (data[i] & 1));
    return data;
}

// `piece` over and over up to `size` bytes: every byte value alike often, but full of repeats.
std::vector<uint8_t> Repeated(const std::vector<uint8_t>& piece, size_t size) {
    std::vector<uint8_t> data;
    while (data.size() < size)
        data.insert(data.end(), piece.begin(), piece.end());
    data.resize(size);
    return data;
}

// What the decision looks at: the whole block, or three 4 KB slices (start, middle, end) of one
// of 16 KB or more.
std::vector<uint8_t> SampleOf(const std::vector<uint8_t>& data) {
    constexpr size_t kSlice = 4096;
    if (data.size() < 4 * kSlice) return data;
    std::vector<uint8_t> sample;
    for (size_t from : {size_t{0}, (data.size() - kSlice) / 2, data.size() - kSlice})
        sample.insert(sample.end(), data.begin() + from, data.begin() + from + kSlice);
    return sample;
}

TEST(ZlibCodec, BlocksWhoseSampleDoesNotCompressAreStored) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> data;
        bool stored;
    };
    const TCase cases[] = {
        {"random 64 KB", RandomBytes(65536), true},
        {"random at the sliced size", RandomBytes(16384), true},
        {"random below the sliced size", RandomBytes(16383), true},
        {"random 5 KB", RandomBytes(5000), true},
        {"random 100 bytes", RandomBytes(100), true},
        {"text 64 KB", TextLike(65536), false},
        {"text 3 KB", TextLike(3000), false},
        {"bitmap 64 KB", BitmapLike(65536), false},
        {"bitmap 6 KB", BitmapLike(6000), false},
        // Flat byte counts, yet deflate halves it: the repeats decide.
        {"random 3 KB repeated", Repeated(RandomBytes(3000), 65536), false},
        {"random 2 KB twice", Repeated(RandomBytes(2048), 4096), false},
        // One slice of the sample random, the others text.
        {"random first half", Mixed(65536, 0, 32768), false},
        // One slice of text is enough for the sample to shrink.
        {"text in the first slice only", Mixed(65536, 4096, 65536), false},
    };
    for (const TCase& c : cases) {
        for (int level : {1, 6, 9}) {
            SCOPED_TRACE(testing::Message() << c.name << " level " << level);
            const std::vector<uint8_t> packed = Ours(level, c.data);
            EXPECT_EQ(packed, OneShot(c.stored ? 0 : level, c.data));
            EXPECT_EQ(Back(packed, c.data.size()), c.data);
            // Stored exactly when deflate itself would not have saved a twentieth of the sample.
            const std::vector<uint8_t> sample = SampleOf(c.data);
            EXPECT_EQ(c.stored, OneShot(level, sample).size() * 20 > sample.size() * 19);
        }
    }
}

// Decompressed into a buffer of exactly `outputSize` bytes; nullopt when it fails.
std::optional<std::vector<uint8_t>> Into(const std::vector<uint8_t>& packed, int32_t outputSize) {
    std::vector<uint8_t> out(static_cast<size_t>(outputSize));
    int32_t produced = -1;
    if (!ZlibDecompressInto(packed.data(), static_cast<int32_t>(packed.size()), out.data(),
                            outputSize, produced))
        return std::nullopt;
    EXPECT_GE(produced, 0);
    EXPECT_LE(produced, outputSize);
    out.resize(static_cast<size_t>(produced));
    return out;
}

// What inflate gives at that expected size; nullopt when it fails.
std::optional<std::vector<uint8_t>> Inflated(const std::vector<uint8_t>& packed,
                                             int32_t expectedSize) {
    std::vector<uint8_t> out;
    if (!ZlibDecompressBuffer(packed.data(), static_cast<int32_t>(packed.size()), expectedSize,
                              out))
        return std::nullopt;
    return out;
}

// A zlib stream of stored blocks of the given lengths (the last one final) over `data`.
std::vector<uint8_t> StoredStream(const std::vector<uint8_t>& data,
                                  const std::vector<uint16_t>& lengths) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        const uint16_t length = lengths[i];
        out.push_back(i + 1 == lengths.size() ? 1 : 0);
        for (uint16_t v : {length, static_cast<uint16_t>(~length)}) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
        out.insert(out.end(), data.begin() + at, data.begin() + at + length);
        at += length;
    }
    const uLong check = adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(at));
    for (int shift : {24, 16, 8, 0})
        out.push_back(static_cast<uint8_t>(check >> shift));
    return out;
}

TEST(ZlibCodec, StoredAndCompressedBlocksDecompressIntoABufferAsInflateGivesThem) {
    for (size_t size : {size_t{1}, size_t{4096}, size_t{16384}, size_t{65535}, size_t{65536},
                        size_t{65537}, size_t{140000}}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> data = RandomBytes(size);
        const std::vector<uint8_t> packed = OneShot(0, data);
        EXPECT_EQ(Into(packed, static_cast<int32_t>(size)), data);
        EXPECT_EQ(Back(packed, size), data);
    }
    const std::vector<uint8_t> text = TextLike(70000);
    for (int level : {1, 9}) {
        const std::vector<uint8_t> packed = OneShot(level, text);
        EXPECT_EQ(Into(packed, static_cast<int32_t>(text.size())), text);
        EXPECT_EQ(Back(packed, text.size()), text);
    }
}

// Every damaged or cut variant of a stream of three stored blocks (one empty), and of small
// compressed streams, at the exact output size and one byte either side, decides as inflate
// does. The one difference allowed: the Adler-32 trailer is not checked, so a stream that
// inflate refuses for its Adler-32 alone (a flipped trailer byte, or a flipped data byte that
// still decodes) gives its bytes; the engine's own CRC-32 of every block catches the latter.
TEST(ZlibCodec, DamagedStreamsDecideAsInflateDoes) {
    const std::vector<uint8_t> data = RandomBytes(17, 3);
    struct TStream {
        const char* Name;
        std::vector<uint8_t> Packed;
        int32_t Size;
    };
    const std::vector<uint8_t> text = TextLike(300);
    const std::vector<TStream> streams = {
        {"stored", StoredStream(data, {10, 0, 7}), 17},
        {"text level 1", OneShot(1, text), 300},
        {"text level 9", OneShot(9, text), 300},
    };
    for (const TStream& stream : streams) {
        const std::vector<uint8_t>& good = stream.Packed;
        ASSERT_TRUE(Inflated(good, stream.Size).has_value());
        std::vector<std::vector<uint8_t>> variants;
        for (size_t at = 0; at < good.size(); ++at)
            for (uint8_t mask : {0x01, 0x02, 0x80, 0xFF}) {
                variants.push_back(good);
                variants.back()[at] ^= mask;
            }
        for (size_t cut = 0; cut < good.size(); ++cut)
            variants.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        variants.push_back(good);
        variants.back().push_back(0x55); // bytes after the trailer are left alone by both
        size_t trailerOnly = 0;
        for (size_t v = 0; v < variants.size(); ++v) {
            const std::vector<uint8_t>& packed = variants[v];
            for (int32_t outputSize : {stream.Size - 1, stream.Size, stream.Size + 1}) {
                SCOPED_TRACE(testing::Message()
                             << stream.Name << " variant " << v << " output " << outputSize);
                const auto ours = Into(packed, outputSize);
                const auto inflated = Inflated(packed, outputSize);
                if (ours == inflated) continue;
                // Allowed only where inflate refuses the trailer alone.
                ASSERT_TRUE(ours.has_value());
                ASSERT_FALSE(inflated.has_value());
                EXPECT_TRUE(InflatesWithMendedTrailer(packed, *ours, outputSize));
                ++trailerOnly;
            }
        }
        EXPECT_GT(trailerOnly, 0u); // the trailer flips are among the variants
    }
}

} // namespace
