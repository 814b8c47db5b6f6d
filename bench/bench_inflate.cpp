// Decompressing a BLOB block as a read does it (DecompressBufferInto: the engine's deflate
// decoder straight into the reader's buffer, no Adler-32 pass) against plain zlib on the same
// zlib streams, in nanoseconds per byte out. Blocks are pictures of 5 to 50 KB compressed as the
// catalogue's picture field does it (ZLIB level 1).
//   inflate_bitmap      BMP-like pictures (smooth runs with a noisy low bit; deflate truly
//                       compresses them) vs zlib's uncompress
//   inflate_bitmap_raw  the same vs zlib's raw inflate with no Adler-32 pass and a reused state
//                       (the least zlib can do for these bytes)
//   inflate_bitmap_level2..4  the same pictures at ZLIB levels 2 to 4 (fewer, longer matches)
//                       vs raw inflate
//   inflate_text        text-like blocks at level 6 vs uncompress
//   inflate_stored      random bytes (JPEG, PNG, GIF pictures), which come out of deflate in
//                       stored form, vs uncompress
//   libdeflate_<set>    each set as a read checks it (the decoder with the block's CRC-32 computed
//                       as it writes) vs libdeflate's raw decoder and then its CRC-32
// Each side decodes every block of a set once per round; rounds alternate between the sides and
// the median round is reported.
#include "BenchReport.h"

#include "engine/storage/Compression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct TBlock {
    std::vector<uint8_t> Plain;
    std::vector<uint8_t> Packed;
};

using TDecoder = std::function<size_t(const TBlock&, uint8_t* out)>;

std::vector<uint8_t> Picture(uint32_t seed, bool bitmap) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(5 * 1024 + random() % (45 * 1024 + 1));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = bitmap ? static_cast<uint8_t>((i / 97) % 7 * 30 + (random() & 1))
                          : static_cast<uint8_t>(random());
    return bytes;
}

std::vector<uint8_t> Text(uint32_t seed) {
    static const char* const words[] = {"sword", "shield", "of",    "the",   "ancient", "dragon",
                                        "robe",  "boots",  "magic", "staff", "potion",  "tile"};
    std::mt19937 random(seed);
    std::vector<uint8_t> text;
    const size_t size = 5 * 1024 + random() % (45 * 1024 + 1);
    while (text.size() < size) {
        const std::string word = words[random() % std::size(words)];
        text.insert(text.end(), word.begin(), word.end());
        text.push_back(random() % 8 == 0 ? '\n' : ' ');
    }
    text.resize(size);
    return text;
}

std::vector<TBlock> Blocks(int count, uint8_t mode, std::vector<uint8_t> (*make)(uint32_t)) {
    std::vector<TBlock> blocks;
    for (int i = 0; i < count; ++i) {
        TBlock block{make(static_cast<uint32_t>(i) * 7919 + 1), {}};
        if (!CompressBuffer(ZDBCompressionZlib, mode, block.Plain.data(),
                            static_cast<int32_t>(block.Plain.size()), block.Packed)) {
            std::fprintf(stderr, "bench_inflate: compressing failed\n");
            std::exit(1);
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// Median nanoseconds per byte out of each decoder, rounds alternating between them; every
// output is checked.
std::vector<double> NanosecondsPerByte(const std::vector<TBlock>& blocks,
                                       const std::vector<TDecoder>& decoders, int rounds) {
    size_t largest = 0;
    size_t total = 0;
    for (const TBlock& block : blocks) {
        largest = std::max(largest, block.Plain.size());
        total += block.Plain.size();
    }
    std::vector<uint8_t> out(largest);
    std::vector<std::vector<double>> times(decoders.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t d = 0; d < decoders.size(); ++d) {
            const auto start = std::chrono::steady_clock::now();
            for (const TBlock& block : blocks)
                if (decoders[d](block, out.data()) != block.Plain.size() ||
                    std::memcmp(out.data(), block.Plain.data(), block.Plain.size()) != 0) {
                    std::fprintf(stderr, "bench_inflate: decoder %zu gave wrong bytes\n", d);
                    std::exit(1);
                }
            times[d].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    std::vector<double> result;
    for (std::vector<double>& t : times) {
        std::nth_element(t.begin(), t.begin() + rounds / 2, t.end());
        result.push_back(t[static_cast<size_t>(rounds / 2)] * 1e9 / static_cast<double>(total));
    }
    return result;
}

size_t Ours(const TBlock& block, uint8_t* out) {
    int32_t produced = 0;
    if (!DecompressBufferInto(ZDBCompressionZlib, block.Packed.data(),
                              static_cast<int32_t>(block.Packed.size()), out,
                              static_cast<int32_t>(block.Plain.size()), produced))
        return 0;
    return static_cast<size_t>(produced);
}

// The CRC-32s computed, printed at the end so that no compiler drops them.
uint32_t crcSink = 0;

size_t OursWithCrc(const TBlock& block, uint8_t* out) {
    int32_t produced = 0;
    uint32_t crc = 0;
    if (!DecompressBufferInto(ZDBCompressionZlib, block.Packed.data(),
                              static_cast<int32_t>(block.Packed.size()), out,
                              static_cast<int32_t>(block.Plain.size()), produced, &crc))
        return 0;
    crcSink += crc;
    return static_cast<size_t>(produced);
}

// libdeflate's raw decoder over the deflate data between the 2-byte header and the 4-byte
// trailer, then its CRC-32 of the output (the engine's CRC-32 is ~crc32(~0)).
class TLibdeflate {
public:
    TLibdeflate() : decompressor_(libdeflate_alloc_decompressor()) {}
    ~TLibdeflate() { libdeflate_free_decompressor(decompressor_); }
    TLibdeflate(const TLibdeflate&) = delete;
    TLibdeflate& operator=(const TLibdeflate&) = delete;

    size_t operator()(const TBlock& block, uint8_t* out) {
        size_t used = 0, made = 0;
        if (libdeflate_deflate_decompress_ex(decompressor_, block.Packed.data() + 2,
                                             block.Packed.size() - 2, out, block.Plain.size(),
                                             &used, &made) != LIBDEFLATE_SUCCESS)
            return 0;
        crcSink += ~libdeflate_crc32(~0u, out, made);
        return made;
    }

private:
    libdeflate_decompressor* decompressor_;
};

size_t Uncompress(const TBlock& block, uint8_t* out) {
    uLongf size = static_cast<uLongf>(block.Plain.size());
    if (uncompress(out, &size, block.Packed.data(), static_cast<uLong>(block.Packed.size())) !=
        Z_OK)
        return 0;
    return size;
}

// Raw inflate over the deflate data between the 2-byte header and the 4-byte trailer.
class TRawInflate {
public:
    TRawInflate() { inflateInit2(&z_, -15); }
    ~TRawInflate() { inflateEnd(&z_); }
    TRawInflate(const TRawInflate&) = delete;
    TRawInflate& operator=(const TRawInflate&) = delete;

    size_t operator()(const TBlock& block, uint8_t* out) {
        inflateReset(&z_);
        z_.next_in = const_cast<Bytef*>(block.Packed.data() + 2);
        z_.avail_in = static_cast<uInt>(block.Packed.size() - 6);
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(block.Plain.size());
        return inflate(&z_, Z_FINISH) == Z_STREAM_END ? block.Plain.size() - z_.avail_out : 0;
    }

private:
    z_stream z_{};
};

} // namespace

int main(int argc, char** argv) {
    const bool quick = bench::Quick(argc, argv);
    const int count = quick ? 20 : 300;
    const int rounds = quick ? 3 : 9;
    std::printf("inflate: %d blocks a set, median of %d alternating rounds, ns per byte out\n",
                count, rounds);

    const auto bitmapPicture = [](uint32_t seed) { return Picture(seed, true); };
    TRawInflate raw;
    const TDecoder rawInflate = [&raw](const TBlock& b, uint8_t* out) { return raw(b, out); };
    const std::vector<double> bitmap =
        NanosecondsPerByte(Blocks(count, 1, bitmapPicture), {Ours, Uncompress, rawInflate}, rounds);
    bench::Report("inflate_bitmap", bitmap[0], bitmap[1], "ns_per_byte");
    bench::Report("inflate_bitmap_raw", bitmap[0], bitmap[2], "ns_per_byte");
    for (uint8_t level = 2; level <= 4; ++level) {
        const std::vector<double> leveled =
            NanosecondsPerByte(Blocks(count, level, bitmapPicture), {Ours, rawInflate}, rounds);
        bench::Report("inflate_bitmap_level" + std::to_string(level), leveled[0], leveled[1],
                      "ns_per_byte");
    }

    const std::vector<double> text =
        NanosecondsPerByte(Blocks(count, 6, Text), {Ours, Uncompress}, rounds);
    bench::Report("inflate_text", text[0], text[1], "ns_per_byte");

    const std::vector<double> stored =
        NanosecondsPerByte(Blocks(count, 1, [](uint32_t seed) { return Picture(seed, false); }),
                           {Ours, Uncompress}, rounds);
    bench::Report("inflate_stored", stored[0], stored[1], "ns_per_byte");

    TLibdeflate library;
    const TDecoder libdeflate = [&library](const TBlock& b, uint8_t* out) {
        return library(b, out);
    };
    const auto compare = [&](const std::string& name, const std::vector<TBlock>& blocks) {
        const std::vector<double> t = NanosecondsPerByte(blocks, {OursWithCrc, libdeflate}, rounds);
        bench::Report("libdeflate_" + name, t[0], t[1], "ns_per_byte");
    };
    for (uint8_t level = 1; level <= 3; ++level)
        compare("bitmap_level" + std::to_string(level), Blocks(count, level, bitmapPicture));
    compare("text", Blocks(count, 6, Text));
    compare("stored", Blocks(count, 1, [](uint32_t seed) { return Picture(seed, false); }));
    std::printf("(checksum %08x)\n", crcSink);
    return 0;
}
