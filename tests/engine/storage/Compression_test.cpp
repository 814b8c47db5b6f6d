// Buffer compression: round trips of every algorithm and mode, sizes, names, and what damaged,
// truncated or random input does to each decompressor.
#include "engine/base/ZDBCrc32.h"
#include "engine/storage/Compression.h"
#include "engine/storage/PpmCompressor.h"

#include "engine/storage/CompressionTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace compression_test;

namespace {

std::vector<uint8_t> Compress(uint8_t algorithm, uint8_t mode, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> packed;
    EXPECT_TRUE(
        CompressBuffer(algorithm, mode, data.data(), static_cast<int32_t>(data.size()), packed));
    return packed;
}

std::vector<uint8_t> Decompress(uint8_t algorithm, const std::vector<uint8_t>& packed,
                                int32_t expected) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(DecompressBuffer(algorithm, packed.data(), static_cast<int32_t>(packed.size()),
                                 expected, out));
    return out;
}

const uint8_t Algorithms[] = {ZDBCompressionZlib, ZDBCompressionBzip, ZDBCompressionPpm};

} // namespace

class CompressionRoundTrip : public ::testing::TestWithParam<std::tuple<uint8_t, uint8_t, bool>> {};

TEST_P(CompressionRoundTrip, RestoresTheBytes) {
    const auto [algorithm, mode, text] = GetParam();
    const std::vector<uint8_t> data = text ? TextLike(300000) : RandomBytes(100000);
    const std::vector<uint8_t> packed = Compress(algorithm, mode, data);
    if (text) {
        EXPECT_LT(packed.size(), data.size() / 3);
    } else {
        // Incompressible data never needs more than the output buffer the format allows.
        EXPECT_LE(packed.size(), data.size() + data.size() / 10 + 267);
    }
    EXPECT_EQ(Decompress(algorithm, packed, static_cast<int32_t>(data.size())), data);
}

INSTANTIATE_TEST_SUITE_P(AllModes, CompressionRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(Algorithms),
                                            ::testing::Values(1, 5, 9), ::testing::Bool()));

TEST(Compression, ShortAndUniformInputsRoundTrip) {
    const std::vector<std::vector<uint8_t>> inputs = {{0x41},
                                                      {0, 0},
                                                      std::vector<uint8_t>(70000, 0),
                                                      std::vector<uint8_t>(70000, 0xFF),
                                                      TextLike(17),
                                                      RandomBytes(3)};
    for (uint8_t algorithm : Algorithms)
        for (const auto& data : inputs)
            for (uint8_t mode : {0, 1, 9}) {
                SCOPED_TRACE(testing::Message() << "algorithm " << int(algorithm) << " mode "
                                                << int(mode) << " size " << data.size());
                EXPECT_EQ(Decompress(algorithm, Compress(algorithm, mode, data),
                                     static_cast<int32_t>(data.size())),
                          data);
            }
}

TEST(Compression, RefusesWhatCannotBeCompressed) {
    const std::vector<uint8_t> data = TextLike(100);
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_FALSE(CompressBuffer(ZDBCompressionNone, 5, data.data(), 100, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(CompressBuffer(4, 5, data.data(), 100, out));
    EXPECT_FALSE(CompressBuffer(ZDBCompressionZlib, 10, data.data(), 100, out));
    for (uint8_t algorithm : Algorithms) {
        EXPECT_FALSE(CompressBuffer(algorithm, 5, data.data(), 0, out));
        EXPECT_FALSE(DecompressBuffer(algorithm, data.data(), 0, 100, out));
    }
    EXPECT_FALSE(DecompressBuffer(ZDBCompressionNone, data.data(), 100, 100, out));
}

TEST(Compression, PpmStoresIncompressibleDataWithinItsBuffer) {
    // A JPEG or PNG picture is compressed already: the PPM output must still fit the
    // size + size / 20 + 50 bytes the format allows, and read back.
    for (size_t size : {1u, 100u, 5000u, 200000u}) {
        const std::vector<uint8_t> data = RandomBytes(size, static_cast<uint32_t>(size));
        for (uint8_t mode : {1, 5, 9}) {
            const std::vector<uint8_t> packed = Compress(ZDBCompressionPpm, mode, data);
            EXPECT_LE(packed.size(), size + size / 20 + 50);
            EXPECT_EQ(Decompress(ZDBCompressionPpm, packed, static_cast<int32_t>(size)), data);
        }
    }
}

TEST(Compression, PpmIsDeterministicAndModesDiffer) {
    const std::vector<uint8_t> data = TextLike(50000, 3);
    EXPECT_EQ(Compress(ZDBCompressionPpm, 5, data), Compress(ZDBCompressionPpm, 5, data));
    EXPECT_NE(Compress(ZDBCompressionPpm, 1, data), Compress(ZDBCompressionPpm, 9, data));
}

TEST(Compression, PpmModelRestartsWhenItsMemoryIsUsedUp) {
    // Order 16 in 1 MiB cannot hold a model of 2 MB of varied text: the model starts afresh
    // several times, at the same symbols in the encoder and the decoder.
    std::vector<uint8_t> data = TextLike(1000000, 5);
    const std::vector<uint8_t> noise = RandomBytes(1000000, 6);
    data.insert(data.end(), noise.begin(), noise.end());
    for (size_t i = 0; i < data.size(); i += 3)
        data[i] ^= noise[i / 3] & 0x3;
    std::vector<uint8_t> packed, out;
    ASSERT_TRUE(PpmCompressBuffer(16, 1, data.data(), static_cast<int32_t>(data.size()), packed));
    ASSERT_EQ(packed[0], 1) << "modelled, not stored";
    ASSERT_TRUE(PpmDecompressBuffer(packed.data(), static_cast<int32_t>(packed.size()),
                                    static_cast<int32_t>(data.size()), out));
    EXPECT_EQ(out, data);
}

TEST(Compression, DecompressionNeverExceedsTheExpectedSize) {
    const std::vector<uint8_t> data = TextLike(20000);
    for (uint8_t algorithm : Algorithms) {
        SCOPED_TRACE(int(algorithm));
        const std::vector<uint8_t> packed = Compress(algorithm, 5, data);
        std::vector<uint8_t> out;
        EXPECT_FALSE(DecompressBuffer(algorithm, packed.data(), static_cast<int32_t>(packed.size()),
                                      19999, out));
        EXPECT_TRUE(out.empty());
        // Unknown size: zlib and bzip2 grow the output, PPM needs the size.
        const bool ok =
            DecompressBuffer(algorithm, packed.data(), static_cast<int32_t>(packed.size()), 0, out);
        EXPECT_EQ(ok, algorithm != ZDBCompressionPpm);
        if (ok) {
            EXPECT_EQ(out, data);
        }
        // A larger expected size: zlib and bzip2 report what the data holds, PPM refuses.
        const bool larger = DecompressBuffer(algorithm, packed.data(),
                                             static_cast<int32_t>(packed.size()), 20001, out);
        EXPECT_EQ(larger, algorithm != ZDBCompressionPpm);
        if (larger) {
            EXPECT_EQ(out.size(), 20000u);
        }
    }
}

// Into a given buffer the outcomes are DecompressBuffer's at that expected size: whole,
// shorter or longer than the buffer, truncated and damaged data (zlib's trailer aside).
TEST(Compression, DecompressingIntoABufferDecidesAsDecompressBuffer) {
    const std::vector<uint8_t> text = TextLike(20000);
    const std::vector<uint8_t> noise = RandomBytes(20000);
    for (uint8_t algorithm : Algorithms) {
        std::vector<std::vector<uint8_t>> inputs = {Compress(algorithm, 1, text),
                                                    Compress(algorithm, 9, noise)};
        const std::vector<uint8_t> packed = inputs.front();
        inputs.emplace_back(packed.begin(), packed.begin() + packed.size() / 2);
        for (size_t at : {size_t{0}, size_t{3}, packed.size() / 2, packed.size() - 1}) {
            inputs.push_back(packed);
            inputs.back()[at] ^= 0x21;
        }
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::vector<uint8_t>& input = inputs[i];
            for (int32_t outputSize : {19999, 20000, 20001}) {
                SCOPED_TRACE(testing::Message()
                             << int(algorithm) << " input " << i << " output " << outputSize);
                std::vector<uint8_t> expected;
                const bool expectedOk =
                    DecompressBuffer(algorithm, input.data(), static_cast<int32_t>(input.size()),
                                     outputSize, expected);
                std::vector<uint8_t> out(static_cast<size_t>(outputSize));
                int32_t produced = -1;
                const bool ok = DecompressBufferInto(algorithm, input.data(),
                                                     static_cast<int32_t>(input.size()), out.data(),
                                                     outputSize, produced);
                if (ok) out.resize(static_cast<size_t>(produced));
                // Asked for the CRC-32 of what it writes: the same outcome and bytes, and their
                // CRC-32.
                std::vector<uint8_t> checked(static_cast<size_t>(outputSize));
                int32_t checkedProduced = -1;
                uint32_t crc = 0;
                ASSERT_EQ(DecompressBufferInto(algorithm, input.data(),
                                               static_cast<int32_t>(input.size()), checked.data(),
                                               outputSize, checkedProduced, &crc),
                          ok);
                if (ok) {
                    EXPECT_EQ(checkedProduced, produced);
                    EXPECT_TRUE(std::equal(out.begin(), out.end(), checked.begin()));
                    EXPECT_EQ(crc, ZDBCrc32(0, out.data(), out.size()));
                }
                // zlib into a buffer leaves the Adler-32 trailer to the caller's own CRC-32: a
                // stream refused for its trailer alone gives its bytes.
                if (ok && !expectedOk && algorithm == ZDBCompressionZlib) {
                    EXPECT_TRUE(InflatesWithMendedTrailer(input, out, outputSize));
                    continue;
                }
                ASSERT_EQ(ok, expectedOk);
                if (!expectedOk) continue;
                EXPECT_EQ(out, expected);
            }
        }
    }
    int32_t produced = 0;
    uint8_t out[4];
    EXPECT_FALSE(DecompressBufferInto(ZDBCompressionNone, text.data(), 4, out, 4, produced));
    EXPECT_FALSE(DecompressBufferInto(ZDBCompressionZlib, text.data(), 0, out, 4, produced));
}

TEST(Compression, TruncatedDataFails) {
    const std::vector<uint8_t> data = TextLike(40000);
    for (uint8_t algorithm : Algorithms) {
        const std::vector<uint8_t> packed = Compress(algorithm, 5, data);
        for (size_t keep : {size_t{1}, packed.size() / 2, packed.size() - 20}) {
            SCOPED_TRACE(testing::Message() << int(algorithm) << " keeps " << keep);
            std::vector<uint8_t> out;
            EXPECT_FALSE(
                DecompressBuffer(algorithm, packed.data(), static_cast<int32_t>(keep), 40000, out));
        }
    }
}

// Random bytes, and valid data with random damage, must decompress to a failure or to some
// bytes of at most the expected size: never a crash, a hang or an oversized buffer. Run it
// under the sanitizer build as well.
TEST(Compression, RandomAndDamagedInputNeverCrashes) {
    std::mt19937 random(2024);
    const std::vector<uint8_t> data = TextLike(3000, 9);
    for (uint8_t algorithm : Algorithms) {
        const std::vector<uint8_t> valid = Compress(algorithm, 9, data);
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> input;
            if (round % 2 == 0) {
                input = RandomBytes(1 + random() % 400, static_cast<uint32_t>(random()));
                if (algorithm == ZDBCompressionPpm && round % 4 == 0) {
                    // A believable header, so that the model itself sees the garbage.
                    const uint8_t header[] = {1, 16, 100, 0xB8, 0x0B, 0, 0};
                    input.resize(std::max<size_t>(input.size(), 8));
                    std::copy(std::begin(header), std::end(header), input.begin());
                }
            } else {
                input = valid;
                for (int flips = 1 + random() % 4; flips > 0; --flips)
                    input[random() % input.size()] ^= static_cast<uint8_t>(1 + random() % 255);
            }
            std::vector<uint8_t> out;
            if (DecompressBuffer(algorithm, input.data(), static_cast<int32_t>(input.size()), 3000,
                                 out))
                EXPECT_LE(out.size(), 3000u);
            else
                EXPECT_TRUE(out.empty());
        }
    }
}

TEST(Compression, NamesAndModeTables) {
    EXPECT_EQ(CompressionAlgorithmByName("zlib"), ZDBCompressionZlib);
    EXPECT_EQ(CompressionAlgorithmByName("Bzip"), ZDBCompressionBzip);
    EXPECT_EQ(CompressionAlgorithmByName("ppm"), ZDBCompressionPpm);
    EXPECT_EQ(CompressionAlgorithmByName("NONE"), ZDBCompressionNone);
    EXPECT_EQ(CompressionAlgorithmByName("LZMA"), ZDBCompressionNone);
    EXPECT_EQ(CompressionAlgorithmByName(""), ZDBCompressionNone);
    EXPECT_EQ(CompressionAlgorithmByName("ZLIB "), ZDBCompressionNone);
    EXPECT_EQ(CompressionAlgorithmName(ZDBCompressionPpm), "PPM");
    EXPECT_EQ(CompressionAlgorithmName(77), "NONE");

    const int32_t blockSizes[10] = {102400,  524288,  524288,  524288,  1048576,
                                    1048576, 1048576, 1572864, 1572864, 1572864};
    for (uint8_t mode = 0; mode <= 9; ++mode)
        EXPECT_EQ(DefaultCompressedBlockSize(mode), blockSizes[mode]) << int(mode);

    const int orders[9] = {2, 3, 4, 5, 7, 8, 10, 13, 16};
    const int memory[9] = {2, 3, 7, 16, 22, 25, 40, 100, 100};
    for (uint8_t mode = 1; mode <= 9; ++mode) {
        EXPECT_EQ(PpmSettingsForMode(mode).Order, orders[mode - 1]);
        EXPECT_EQ(PpmSettingsForMode(mode).MemoryMegabytes, memory[mode - 1]);
    }
}
