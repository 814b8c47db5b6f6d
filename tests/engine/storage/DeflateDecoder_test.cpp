// The engine's deflate decoder against zlib's inflate: the same bytes for what every level and
// strategy of deflate writes, the same decisions for every flipped, cut and random input, and
// hand-made streams for each rule of the format (reserved symbols and block types, codes that
// are over-subscribed or incomplete, repeats, distances before the start).
#include "engine/storage/DeflateDecoder.h"

#include "engine/base/ZDBCrc32.h"

#include "engine/storage/CompressionTestData.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace compression_test;

namespace {

struct TDecoded {
    std::vector<uint8_t> Bytes;
    size_t Consumed = 0;
    bool operator==(const TDecoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const std::optional<TDecoded>& decoded) {
    if (!decoded) return out << "failure";
    return out << decoded->Bytes.size() << " bytes from " << decoded->Consumed;
}

// Into an output of exactly outputSize bytes, in a buffer of its own so that the sanitizer
// sees any write past it.
std::optional<TDecoded> Ours(const std::vector<uint8_t>& input, size_t outputSize) {
    static auto decoder = std::make_unique<TZDBDeflateDecoder>();
    const auto in = std::make_unique<uint8_t[]>(input.size());
    std::copy(input.begin(), input.end(), in.get());
    const auto out = std::make_unique<uint8_t[]>(outputSize);
    size_t produced = 0;
    size_t consumed = 0;
    const bool ok =
        decoder->Decode(in.get(), input.size(), out.get(), outputSize, produced, consumed);
    // Asked for the CRC-32 of its output, it decides and writes the same.
    const auto checked = std::make_unique<uint8_t[]>(outputSize);
    size_t checkedProduced = 0;
    size_t checkedConsumed = 0;
    uint32_t crc = 0;
    const bool checkedOk = decoder->Decode(in.get(), input.size(), checked.get(), outputSize,
                                           checkedProduced, checkedConsumed, &crc);
    EXPECT_EQ(checkedOk, ok);
    if (!ok) return std::nullopt;
    EXPECT_LE(produced, outputSize);
    EXPECT_LE(consumed, input.size());
    EXPECT_EQ(checkedProduced, produced);
    EXPECT_EQ(checkedConsumed, consumed);
    EXPECT_TRUE(std::equal(out.get(), out.get() + produced, checked.get()));
    EXPECT_EQ(crc, ZDBCrc32(0, out.get(), produced));
    return TDecoded{{out.get(), out.get() + produced}, consumed};
}

// zlib's raw inflate into the same room.
std::optional<TDecoded> Inflated(const std::vector<uint8_t>& input, size_t outputSize) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::vector<uint8_t> out(outputSize);
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const size_t produced = z.total_out;
    const size_t consumed = z.total_in;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return TDecoded{out, consumed};
}

std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data, int level, int strategy,
                                int windowBits = 15, int memLevel = 8) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -windowBits, memLevel, strategy), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Smooth runs with a random low bit, as bitmaps look: short matches at every distance.
std::vector<uint8_t> BitmapLike(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>((i / 97) % 7 * 30 + (random() & 1));
    return data;
}

// Runs of one byte and of short patterns: matches at distances 1 to 7.
std::vector<uint8_t> ShortPatterns(size_t size) {
    std::vector<uint8_t> data;
    for (size_t period = 1; data.size() < size; period = period % 9 + 1)
        for (size_t i = 0; i < 300 && data.size() < size; ++i)
            data.push_back(static_cast<uint8_t>('a' + i % period + period));
    return data;
}

// Bytes of geometric frequencies with copies of geometric lengths and distances: codes up to 15
// bits long for literals, lengths and distances, and long lengths whose extra bits go past the
// first table level.
std::vector<uint8_t> Skewed(size_t size) {
    std::mt19937 random(31);
    const auto geometric = [&random](uint32_t most) {
        uint32_t n = 0;
        while (n < most && (random() & 1) != 0)
            ++n;
        return n;
    };
    std::vector<uint8_t> data;
    while (data.size() < size) {
        if (data.size() < 300 || random() % 3 != 0) {
            data.push_back(static_cast<uint8_t>(geometric(40)));
            continue;
        }
        const size_t distance = 1 + random() % std::min<size_t>(data.size(), 1u << geometric(15));
        const size_t length = 3 + random() % (1u << geometric(8));
        for (size_t i = 0; i < length && data.size() < size; ++i)
            data.push_back(data[data.size() - distance]);
    }
    return data;
}

struct TSample {
    const char* Name;
    std::vector<uint8_t> Data;
};

std::vector<TSample> Samples(size_t size) {
    return {{"text", TextLike(size)},        {"random", RandomBytes(size)},
            {"bitmap", BitmapLike(size, 5)}, {"patterns", ShortPatterns(size)},
            {"skewed", Skewed(size)},        {"zeros", std::vector<uint8_t>(size)}};
}

TEST(DeflateDecoder, GivesInflatesBytesForWhatDeflateWrites) {
    struct TSetting {
        int Level;
        int Strategy;
        int WindowBits;
        int MemLevel;
    };
    std::vector<TSetting> settings;
    for (int level = 0; level <= 9; ++level)
        settings.push_back({level, Z_DEFAULT_STRATEGY, 15, 8});
    for (int strategy : {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED})
        settings.push_back({6, strategy, 15, 8});
    // Smaller windows and hash tables; the smallest make many small blocks, each with its own
    // code tables.
    for (int windowBits = 9; windowBits <= 14; ++windowBits)
        settings.push_back({9, Z_DEFAULT_STRATEGY, windowBits, windowBits - 8});
    for (size_t size : {size_t{0}, size_t{1}, size_t{17}, size_t{300}, size_t{4096}, size_t{65536},
                        size_t{200000}}) {
        for (const TSample& sample : Samples(size)) {
            for (const TSetting& s : settings) {
                SCOPED_TRACE(testing::Message()
                             << sample.Name << " " << size << " level " << s.Level << " strategy "
                             << s.Strategy << " window " << s.WindowBits);
                const std::vector<uint8_t> packed =
                    RawDeflate(sample.Data, s.Level, s.Strategy, s.WindowBits, s.MemLevel);
                const auto ours = Ours(packed, size);
                ASSERT_TRUE(ours.has_value());
                EXPECT_TRUE(ours->Bytes == sample.Data);
                EXPECT_EQ(ours->Consumed, packed.size());
                // One byte less of room is too little; more room is left unused.
                if (size > 0) {
                    EXPECT_FALSE(Ours(packed, size - 1).has_value());
                }
                EXPECT_EQ(Ours(packed, size + 300), ours);
            }
        }
    }
}

// Bytes after the final block are not read.
TEST(DeflateDecoder, StopsAtTheEndOfTheFinalBlock) {
    const std::vector<uint8_t> data = TextLike(5000);
    std::vector<uint8_t> packed = RawDeflate(data, 6, Z_DEFAULT_STRATEGY);
    const size_t size = packed.size();
    packed.insert(packed.end(), {0xFF, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE});
    const auto ours = Ours(packed, data.size());
    ASSERT_TRUE(ours.has_value());
    EXPECT_TRUE(ours->Bytes == data);
    EXPECT_EQ(ours->Consumed, size);
}

// Every flipped or cut variant of small streams of each kind, at the exact output size and one
// byte either side, decides as inflate does, with the same bytes.
TEST(DeflateDecoder, DamagedAndCutStreamsDecideAsInflateDoes) {
    std::vector<std::vector<uint8_t>> streams;
    for (const TSample& sample : Samples(700)) {
        streams.push_back(RawDeflate(sample.Data, 6, Z_DEFAULT_STRATEGY));
        streams.push_back(RawDeflate(sample.Data, 1, Z_FIXED));
    }
    streams.push_back(RawDeflate(BitmapLike(3000, 9), 1, Z_DEFAULT_STRATEGY));
    streams.push_back(RawDeflate(RandomBytes(70000, 4), 0, Z_DEFAULT_STRATEGY));
    size_t refused = 0;
    for (size_t s = 0; s < streams.size(); ++s) {
        const std::vector<uint8_t>& good = streams[s];
        const size_t size = Inflated(good, 100000)->Bytes.size();
        std::vector<std::vector<uint8_t>> variants;
        // A stored stream is mostly its data: its damage is in the first bytes of each block.
        const size_t flipped = std::min<size_t>(good.size(), 1200);
        for (size_t at = 0; at < flipped; ++at)
            for (uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
                variants.push_back(good);
                variants.back()[at] ^= mask;
            }
        for (size_t cut = 0; cut<good.size(); cut += good.size()> 2000 ? 97 : 1)
            variants.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        for (size_t v = 0; v < variants.size(); ++v)
            for (size_t outputSize : {size - 1, size, size + 1}) {
                if (outputSize > 100000) continue;
                const auto inflated = Inflated(variants[v], outputSize);
                ASSERT_EQ(Ours(variants[v], outputSize), inflated)
                    << "stream " << s << " variant " << v << " output " << outputSize;
                refused += inflated ? 0 : 1;
            }
    }
    EXPECT_GT(refused, 10000u); // most damage is refused, not only decoded differently
}

TEST(DeflateDecoder, RandomInputDecidesAsInflateDoes) {
    std::mt19937 random(77);
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> input = RandomBytes(1 + random() % 64, static_cast<uint32_t>(round));
        // Mostly fixed and dynamic blocks, final or not: the interesting decisions are there.
        if (round % 4 != 0) input[0] = static_cast<uint8_t>((input[0] & ~6) | (1 + round % 2) << 1);
        const size_t outputSize = 1 + random() % 600;
        SCOPED_TRACE(round);
        ASSERT_EQ(Ours(input, outputSize), Inflated(input, outputSize));
    }
}

// Writes deflate streams bit by bit, as hand-made cases need them.
class TBitWriter {
public:
    // Header fields and extra bits: lowest bit first.
    TBitWriter& Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            Put((value >> i) & 1);
        return *this;
    }
    // Huffman codes: highest bit first.
    TBitWriter& Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i)
            Put((code >> i) & 1);
        return *this;
    }
    TBitWriter& Bytes(std::initializer_list<uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes);
        return *this;
    }
    // Pads the last byte with zero bits.
    std::vector<uint8_t> Done() const { return bytes_; }

private:
    void Put(uint32_t bit) {
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<uint8_t>(bit << used_);
        used_ = (used_ + 1) % 8;
    }
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// Fixed-code symbols.
TBitWriter& FixedLitLen(TBitWriter& w, uint32_t symbol) {
    if (symbol < 144) return w.Code(0x30 + symbol, 8);
    if (symbol < 256) return w.Code(0x190 + symbol - 144, 9);
    if (symbol < 280) return w.Code(symbol - 256, 7);
    return w.Code(0xC0 + symbol - 280, 8);
}

// Canonical codes of these lengths.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
    uint32_t counts[16] = {};
    for (uint8_t length : lengths)
        ++counts[length];
    counts[0] = 0;
    uint32_t next[16] = {};
    for (uint32_t length = 1, code = 0; length < 16; ++length) {
        code = (code + counts[length - 1]) << 1;
        next[length] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
    return codes;
}

// A code-length code over all 19 symbols: 0..12 four bits, 13..18 five bits.
const std::vector<uint8_t> kCodeLengthLengths = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                                 4, 4, 4, 5, 5, 5, 5, 5, 5};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

struct TLengthOp {
    uint32_t Symbol; // 0..15 a length, 16..18 a repeat
    uint32_t Extra = 0;
};

// A dynamic block header: HLIT, HDIST and the code lengths as the given operations, written
// with the code-length code of the given lengths.
TBitWriter& DynamicHeader(TBitWriter& w, bool final, uint32_t litLenCount, uint32_t distanceCount,
                          const std::vector<TLengthOp>& ops,
                          const std::vector<uint8_t>& codeLengthLengths = kCodeLengthLengths) {
    w.Bits(final, 1).Bits(2, 2).Bits(litLenCount - 257, 5).Bits(distanceCount - 1, 5).Bits(15, 4);
    for (uint8_t symbol : kCodeLengthOrder)
        w.Bits(codeLengthLengths[symbol], 3);
    const std::vector<uint32_t> codes = CanonicalCodes(codeLengthLengths);
    for (const TLengthOp& op : ops) {
        w.Code(codes[op.Symbol], codeLengthLengths[op.Symbol]);
        if (op.Symbol == 16) w.Bits(op.Extra, 2);
        if (op.Symbol == 17) w.Bits(op.Extra, 3);
        if (op.Symbol == 18) w.Bits(op.Extra, 7);
    }
    return w;
}

// Length operations for these literal/length and distance code lengths, one symbol each.
std::vector<TLengthOp> Plain(const std::vector<uint8_t>& lengths) {
    std::vector<TLengthOp> ops;
    for (uint8_t length : lengths)
        ops.push_back({length});
    return ops;
}

// Literal/length lengths of 257 + extra symbols with the given nonzero ones.
std::vector<uint8_t> LitLenLengths(std::initializer_list<std::pair<int, uint8_t>> set,
                                   size_t count = 258) {
    std::vector<uint8_t> lengths(count);
    for (auto [symbol, length] : set)
        lengths[static_cast<size_t>(symbol)] = length;
    return lengths;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A dynamic block whose literal/length code is 'a' (1 bit), end (2 bits), length 3 (2 bits),
// with the given distance lengths, and a body written by `body` with those codes.
std::vector<uint8_t>
SmallDynamic(const std::vector<uint8_t>& distanceLengths,
             const std::function<void(TBitWriter&, const std::vector<uint32_t>& litLen,
                                      const std::vector<uint32_t>& distance)>& body) {
    const std::vector<uint8_t> litLen = LitLenLengths({{'a', 1}, {256, 2}, {257, 2}});
    TBitWriter w;
    DynamicHeader(w, true, 258, static_cast<uint32_t>(distanceLengths.size()),
                  Plain(Concat(litLen, distanceLengths)));
    body(w, CanonicalCodes(litLen), CanonicalCodes(distanceLengths));
    return w.Done();
}

TEST(DeflateDecoder, HandMadeStreamsFollowTheFormatsRules) {
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Input;
        std::optional<std::string> Expected; // nullopt: refused
    };
    std::vector<TCase> cases;
    const auto fixed = [](std::initializer_list<std::pair<uint32_t, int>> symbols) {
        TBitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        for (auto [symbol, distance] : symbols) {
            FixedLitLen(w, symbol);
            if (distance >= 0) w.Code(static_cast<uint32_t>(distance), 5);
        }
        return w.Done();
    };
    cases.push_back({"fixed literals", fixed({{'a', -1}, {'b', -1}, {256, -1}}), "ab"});
    cases.push_back({"fixed match", fixed({{'a', -1}, {257, 0}, {256, -1}}), "aaaa"});
    cases.push_back({"match before the start", fixed({{257, 0}, {256, -1}}), std::nullopt});
    cases.push_back(
        {"match reaching before the start", fixed({{'a', -1}, {257, 1}, {256, -1}}), std::nullopt});
    cases.push_back({"length symbol 286", fixed({{'a', -1}, {286, 0}}), std::nullopt});
    cases.push_back({"length symbol 287", fixed({{'a', -1}, {287, 0}}), std::nullopt});
    cases.push_back({"distance symbol 30", fixed({{'a', -1}, {257, 30}}), std::nullopt});
    cases.push_back({"distance symbol 31", fixed({{'a', -1}, {257, 31}}), std::nullopt});
    cases.push_back({"no end of block", fixed({{'a', -1}}), std::nullopt});
    cases.push_back({"block type 3", TBitWriter().Bits(1, 1).Bits(3, 2).Done(), std::nullopt});
    cases.push_back({"stored",
                     TBitWriter().Bits(1, 1).Bits(0, 2).Bytes({2, 0, 0xFD, 0xFF, 'x', 'y'}).Done(),
                     "xy"});
    cases.push_back({"stored, bad complement",
                     TBitWriter().Bits(1, 1).Bits(0, 2).Bytes({2, 0, 0xFD, 0xFE, 'x', 'y'}).Done(),
                     std::nullopt});
    cases.push_back(
        {"stored, then fixed",
         Concat(TBitWriter().Bits(0, 1).Bits(0, 2).Bytes({1, 0, 0xFE, 0xFF, 'x'}).Done(),
                fixed({{'y', -1}, {256, -1}})),
         "xy"});

    // 'a', then a length 3 at distance 1, then the end: "aaaa".
    const auto aaaa = [](TBitWriter& w, const std::vector<uint32_t>& lit,
                         const std::vector<uint32_t>& dist) {
        w.Code(lit['a'], 1).Code(lit[257], 2).Code(dist[0], 1).Code(lit[256], 2);
    };
    cases.push_back({"dynamic, one one-bit distance code", SmallDynamic({1}, aaaa), "aaaa"});
    cases.push_back(
        {"dynamic, the missing distance code",
         SmallDynamic(
             {1},
             [](TBitWriter& w, const std::vector<uint32_t>& lit, const std::vector<uint32_t>&) {
                 w.Code(lit['a'], 1).Code(lit[257], 2).Code(1, 1).Code(lit[256], 2);
             }),
         std::nullopt});
    cases.push_back(
        {"dynamic, no distance codes, literals only",
         SmallDynamic({0},
                      [](TBitWriter& w, const std::vector<uint32_t>& lit,
                         const std::vector<uint32_t>&) { w.Code(lit['a'], 1).Code(lit[256], 2); }),
         "a"});
    cases.push_back({"dynamic, no distance codes, a match",
                     SmallDynamic({0},
                                  [](TBitWriter& w, const std::vector<uint32_t>& lit,
                                     const std::vector<uint32_t>&) {
                                      w.Code(lit['a'], 1).Code(lit[257], 2).Code(0, 1);
                                  }),
                     std::nullopt});
    cases.push_back(
        {"dynamic, incomplete distance code of two bits",
         SmallDynamic({2},
                      [](TBitWriter& w, const std::vector<uint32_t>& lit,
                         const std::vector<uint32_t>& dist) {
                          w.Code(lit['a'], 1).Code(lit[257], 2).Code(dist[0], 2).Code(lit[256], 2);
                      }),
         std::nullopt});
    cases.push_back(
        {"dynamic, over-subscribed distance code", SmallDynamic({1, 1, 1}, aaaa), std::nullopt});

    const auto header = [](uint32_t litLenCount, uint32_t distanceCount,
                           const std::vector<TLengthOp>& ops,
                           const std::vector<uint8_t>& codeLengths = kCodeLengthLengths) {
        TBitWriter w;
        DynamicHeader(w, true, litLenCount, distanceCount, ops, codeLengths);
        return w;
    };
    const std::vector<uint8_t> onlyEnd = LitLenLengths({{256, 1}});
    cases.push_back({"dynamic, only the end of block (one one-bit code)",
                     header(258, 1, Plain(Concat(onlyEnd, {0}))).Code(0, 1).Done(), ""});
    cases.push_back(
        {"dynamic, over-subscribed literal/length code",
         header(258, 1, Plain(Concat(LitLenLengths({{'a', 1}, {256, 1}, {257, 1}}), {1})))
             .Code(0, 1)
             .Done(),
         std::nullopt});
    cases.push_back({"dynamic, incomplete literal/length code",
                     header(258, 1, Plain(Concat(LitLenLengths({{'a', 1}, {256, 2}}), {1})))
                         .Code(0, 1)
                         .Code(2, 2)
                         .Done(),
                     std::nullopt});
    // Refused early; with no end of block a block could never end anyway.
    cases.push_back({"dynamic, no end of block code",
                     header(258, 1, Plain(Concat(LitLenLengths({{'a', 1}, {257, 1}}), {1}))).Done(),
                     std::nullopt});
    // 286 literal/length symbols are the most; 287 and 288 are refused, as are 31 and 32
    // distance symbols.
    const std::vector<uint8_t> endAt286 = LitLenLengths({{'a', 1}, {256, 1}}, 286);
    cases.push_back({"dynamic, 286 literal/length symbols",
                     header(286, 1, Plain(Concat(endAt286, {0}))).Code(0, 1).Code(1, 1).Done(),
                     "a"});
    cases.push_back(
        {"dynamic, 287 literal/length symbols",
         header(287, 1, Plain(Concat(LitLenLengths({{'a', 1}, {256, 1}}, 287), {0}))).Done(),
         std::nullopt});
    cases.push_back(
        {"dynamic, 31 distance symbols",
         header(258, 31,
                Plain(Concat(LitLenLengths({{'a', 1}, {256, 1}}), std::vector<uint8_t>(31))))
             .Done(),
         std::nullopt});
    // Repeats: 16 copies the previous length 3..6 times, 17 writes 3..10 zeros, 18 11..138.
    // 'a' (97) and the end of block (256) one bit each: 97 zeros, 1, 138 + 10 + 10 zeros, 1,
    // then length symbol 257 unused.
    const std::vector<TLengthOp> aAndEnd = {{18, 97 - 11}, {1}, {18, 138 - 11}, {17, 7}, {17, 7},
                                            {1},           {0}};
    const auto withDistances = [&](std::vector<TLengthOp> distances) {
        std::vector<TLengthOp> ops = aAndEnd;
        ops.insert(ops.end(), distances.begin(), distances.end());
        return ops;
    };
    cases.push_back({"dynamic, zero repeats",
                     header(258, 1, withDistances({{0}})).Code(0, 1).Code(1, 1).Done(), "a"});
    cases.push_back({"dynamic, repeat of the previous length",
                     header(258, 4, withDistances({{2}, {16, 0}})).Code(0, 1).Code(1, 1).Done(),
                     "a"});
    cases.push_back({"dynamic, repeat past the last length",
                     header(258, 3, withDistances({{2}, {16, 0}})).Code(0, 1).Code(1, 1).Done(),
                     std::nullopt});
    cases.push_back(
        {"dynamic, repeat with nothing before it", header(258, 1, {{16, 0}}).Done(), std::nullopt});
    cases.push_back(
        {"dynamic, incomplete code-length code",
         header(258, 1, {}, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 0}).Done(),
         std::nullopt});
    cases.push_back({"dynamic, no code-length codes",
                     header(258, 1, {}, std::vector<uint8_t>(19)).Done(), std::nullopt});

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (size_t outputSize : {size_t{4}, size_t{16}}) {
            const auto inflated = Inflated(c.Input, outputSize);
            const auto ours = Ours(c.Input, outputSize);
            EXPECT_EQ(ours, inflated);
            ASSERT_EQ(ours.has_value(), c.Expected.has_value());
            if (ours) {
                EXPECT_EQ(std::string(ours->Bytes.begin(), ours->Bytes.end()), *c.Expected);
            }
        }
    }
}

} // namespace

namespace {

// Fixed-code length or distance symbol and extra bits for a value, from its code's bases.
template <size_t N>
void FixedValue(TBitWriter& w, uint32_t value, const uint16_t (&base)[N], const uint8_t (&extra)[N],
                const std::function<void(TBitWriter&, uint32_t)>& symbol) {
    size_t i = N - 1;
    while (base[i] > value)
        --i;
    symbol(w, static_cast<uint32_t>(i));
    w.Bits(value - base[i], extra[i]);
}

// Every distance from 1 to 40 with every length from 3 to 258, between 40 distinct literals and
// 24 more: with room to spare the fast loop copies the match (periods below 8, distances below
// 16 whose second word overlaps the first, long matches copied word by word); with the exact
// room the last symbols go one at a time.
TEST(DeflateDecoder, EveryShortDistanceAtEveryLength) {
    static const uint16_t lengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                            15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                            67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const uint16_t distanceBase[12] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49};
    static const uint8_t distanceExtra[12] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    for (uint32_t distance = 1; distance <= 40; ++distance)
        for (uint32_t length = 3; length <= 258; ++length) {
            SCOPED_TRACE(testing::Message() << "distance " << distance << " length " << length);
            TBitWriter w;
            w.Bits(1, 1).Bits(1, 2);
            std::vector<uint8_t> expected;
            for (uint32_t i = 0; i < 40; ++i) {
                expected.push_back(static_cast<uint8_t>(100 + i));
                FixedLitLen(w, expected.back());
            }
            FixedValue(w, length, lengthBase, lengthExtra,
                       [](TBitWriter& w, uint32_t i) { FixedLitLen(w, 257 + i); });
            FixedValue(w, distance, distanceBase, distanceExtra,
                       [](TBitWriter& w, uint32_t i) { w.Code(i, 5); });
            for (uint32_t i = 0; i < length; ++i)
                expected.push_back(expected[expected.size() - distance]);
            for (uint32_t i = 0; i < 24; ++i) {
                expected.push_back(static_cast<uint8_t>('a' + i));
                FixedLitLen(w, expected.back());
            }
            FixedLitLen(w, 256);
            const std::vector<uint8_t> input = w.Done();
            for (size_t outputSize : {expected.size(), expected.size() + 300}) {
                const auto ours = Ours(input, outputSize);
                ASSERT_EQ(ours, Inflated(input, outputSize));
                ASSERT_TRUE(ours.has_value());
                ASSERT_TRUE(ours->Bytes == expected);
            }
        }
}

} // namespace

// Stored blocks (copied with their CRC-32 computed on the way) between Huffman blocks (their
// CRC-32 computed after each): the level changes every slice, and some slices do not shrink.
TEST(DeflateDecoder, StoredAndHuffmanBlocksMixed) {
    std::mt19937 random(5);
    std::vector<uint8_t> data;
    for (int slice = 0; slice < 12; ++slice) {
        const std::vector<uint8_t> part =
            slice % 3 == 0 ? BitmapLike(7000 + slice * 100, slice) : ShortPatterns(3000);
        data.insert(data.end(), part.begin(), part.end());
        for (int i = 0; i < 500 * (slice % 2); ++i)
            data.push_back(static_cast<uint8_t>(random()));
    }
    for (size_t sliceSize : {size_t{300}, size_t{700}, size_t{5000}}) {
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::vector<uint8_t> packed(data.size() * 2 + 65536);
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        for (size_t at = 0, slice = 0; at < data.size(); at += sliceSize, ++slice) {
            const size_t n = std::min(sliceSize, data.size() - at);
            z.next_in = data.data() + at;
            z.avail_in = static_cast<uInt>(n);
            ASSERT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
            ASSERT_EQ(deflateParams(&z, slice % 2 == 0 ? 0 : 6, Z_DEFAULT_STRATEGY), Z_OK);
        }
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        packed.resize(z.total_out);
        deflateEnd(&z);
        const std::optional<TDecoded> decoded = Ours(packed, data.size());
        ASSERT_TRUE(decoded.has_value()) << "slices of " << sliceSize;
        EXPECT_EQ(decoded->Bytes, data) << "slices of " << sliceSize;
    }
}
