// zlib compression of whole buffers: the same bytes as zlib's own one-shot compression at the
// level asked for, whatever was compressed before on the thread, except for blocks whose sample
// does not compress, which go out in deflate's stored form.
#include "engine/storage/ZlibCodec.h"

#include "engine/storage/CompressionTestData.h"

#include <gtest/gtest.h>

#include <zlib.h>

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

TEST(ZlibCodec, BlocksWhoseSampleDoesNotCompressAreStored) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> data;
        bool stored;
    };
    const TCase cases[] = {
        {"random 64 KB", RandomBytes(65536), true},
        {"random at the sampled size", RandomBytes(16384), true},
        // Too small to sample: compressed at the level asked for (which stores it anyway).
        {"random below the sampled size", RandomBytes(16383), false},
        {"text 64 KB", TextLike(65536), false},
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
        }
    }
}

} // namespace
