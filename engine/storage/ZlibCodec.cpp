#include "engine/storage/ZlibCodec.h"

#include "engine/base/Bytes.h"
#include "engine/storage/CodecBuffer.h"
#include "engine/storage/DeflateDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

using namespace ZDBCodecBuffer;

namespace {

// One deflate and one inflate state per thread, reset for each buffer: setting a state up
// allocates and clears some 270 KB, which cost more than compressing a 64 KB block.
class TDeflater {
public:
    TDeflater() { ok_ = deflateInit(&z_, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~TDeflater() {
        if (ok_) deflateEnd(&z_);
    }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // The state at the start of a new zlib stream compressed at `level`; null when it cannot
    // be had.
    z_stream* Start(int level) {
        if (!ok_ || deflateReset(&z_) != Z_OK ||
            deflateParams(&z_, level, Z_DEFAULT_STRATEGY) != Z_OK)
            return nullptr;
        return &z_;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

class TInflater {
public:
    TInflater() { ok_ = inflateInit(&z_) == Z_OK; }
    ~TInflater() {
        if (ok_) inflateEnd(&z_);
    }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    z_stream* Start() { return ok_ && inflateReset(&z_) == Z_OK ? &z_ : nullptr; }

private:
    z_stream z_{};
    bool ok_ = false;
};

z_stream* StartInflate() {
    thread_local TInflater inflater;
    return inflater.Start();
}

// Deflates the whole input into `output`, sized as the class library did it.
bool Deflate(int level, const uint8_t* input, int32_t size, std::vector<uint8_t>& output) {
    thread_local TDeflater deflater;
    z_stream* z = deflater.Start(level);
    if (z == nullptr) return false;
    output.resize(InitialCompressCapacity(size));
    z->next_in = const_cast<Bytef*>(input);
    z->avail_in = static_cast<uInt>(size);
    size_t produced = 0;
    for (;;) {
        z->next_out = output.data() + produced;
        z->avail_out = static_cast<uInt>(output.size() - produced);
        const int rc = deflate(z, Z_FINISH);
        produced = output.size() - z->avail_out;
        if (rc == Z_STREAM_END) {
            output.resize(produced);
            return true;
        }
        // Anything but "out of room" is a failure.
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || z->avail_out != 0 ||
            output.size() > static_cast<size_t>(INT32_MAX) - CompressGrowth) {
            output.clear();
            return false;
        }
        output.resize(output.size() + CompressGrowth);
    }
}

// Pictures (JPEG, PNG, GIF) are already compressed: searching them for matches takes most of a
// write's time and gains nothing. A sample (the whole block, or three slices of a large one:
// start, middle, end) is looked at first; when deflate could not shrink it by a twentieth, the
// block goes out in deflate's stored form, which is still a zlib stream and reads back as any
// other. Looking costs a tenth of deflating the sample: the gain is estimated from the sample's
// repeats (what matches would save) and its byte entropy (what Huffman codes would save on the
// rest).
constexpr int32_t kSampleSlice = 4096;
constexpr int32_t kSampledFrom = 4 * kSampleSlice;

// Bits per byte of the bytes' order-0 entropy, times `count` (the least Huffman codes need).
double EntropyBits(const uint32_t (&histogram)[256], uint32_t count) {
    double bits = 0;
    for (uint32_t n : histogram)
        if (n != 0) bits -= n * std::log2(static_cast<double>(n) / count);
    return bits;
}

// Bytes deflate would save on `sample`, estimated: a greedy pass finds repeats of 4 bytes or more
// through a hash of the last position of each 4 bytes (a match costs about 3 bytes of codes),
// and the bytes between them would shrink to their entropy, less the code lengths a block sends
// (about 5 bits per byte value used; this also offsets how a small sample understates entropy).
double EstimatedSaving(const uint8_t* sample, uint32_t size) {
    constexpr int kHashBits = 12;
    std::array<uint32_t, 1u << kHashBits> last; // position + 1; 0 for none
    last.fill(0);
    uint32_t histogram[256] = {};
    uint32_t literals = 0;
    double saved = 0;
    const auto hash = [sample](uint32_t at) {
        return (zdb::LoadLE<uint32_t>(sample + at) * 2654435761u) >> (32 - kHashBits);
    };
    for (uint32_t at = 0; at < size;) {
        if (size - at >= 4) {
            uint32_t& seen = last[hash(at)];
            const uint32_t from = seen;
            seen = at + 1;
            if (from != 0 && std::memcmp(sample + from - 1, sample + at, 4) == 0) {
                uint32_t length = 4;
                while (at + length < size && length < 258 &&
                       sample[from - 1 + length] == sample[at + length])
                    ++length;
                saved += length - 3;
                at += length;
                continue;
            }
        }
        ++histogram[sample[at++]];
        ++literals;
    }
    if (literals == 0) return saved;
    const auto used = std::count_if(std::begin(histogram), std::end(histogram),
                                    [](uint32_t n) { return n != 0; });
    return saved + (8.0 * literals - EntropyBits(histogram, literals) - 5.0 * used) / 8;
}

bool WorthCompressing(int level, const uint8_t* input, int32_t size) {
    if (level == 0 || size <= 0) return true;
    const uint8_t* sample = input;
    auto sampleSize = static_cast<uint32_t>(size);
    std::array<uint8_t, 3 * kSampleSlice> slices;
    if (size >= kSampledFrom) {
        const int32_t offsets[3] = {0, (size - kSampleSlice) / 2, size - kSampleSlice};
        for (int i = 0; i < 3; ++i)
            std::copy_n(input + offsets[i], kSampleSlice, slices.begin() + i * kSampleSlice);
        sample = slices.data();
        sampleSize = static_cast<uint32_t>(slices.size());
    }
    return EstimatedSaving(sample, sampleSize) * 20 >= sampleSize;
}

} // namespace

bool ZlibCompressBuffer(int level, const uint8_t* input, int32_t size,
                        std::vector<uint8_t>& output) {
    return Deflate(WorthCompressing(level, input, size) ? level : 0, input, size, output);
}

bool ZlibDecompressBuffer(const uint8_t* input, int32_t size, int32_t expectedSize,
                          std::vector<uint8_t>& output) {
    z_stream* z = StartInflate();
    if (z == nullptr) return false;
    output.resize(InitialDecompressCapacity(size, expectedSize));
    z->next_in = const_cast<Bytef*>(input);
    z->avail_in = static_cast<uInt>(size);
    size_t produced = 0;
    bool ok = false;
    for (;;) {
        z->next_out = output.data() + produced;
        z->avail_out = static_cast<uInt>(output.size() - produced);
        const int rc = inflate(z, Z_NO_FLUSH);
        produced = output.size() - z->avail_out;
        if (rc == Z_STREAM_END) {
            ok = FitsExpected(produced, expectedSize);
            break;
        }
        // Damaged data, or room left over while the input ran out before the end (truncated).
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || z->avail_out != 0) break;
        if (!GrowDecompressOutput(output, expectedSize)) break;
    }
    output.resize(ok ? produced : 0);
    return ok;
}

bool ZlibDecompressInto(const uint8_t* input, int32_t size, uint8_t* output, int32_t outputSize,
                        int32_t& produced, uint32_t* crc) {
    constexpr int32_t kHeader = 2;
    constexpr int32_t kTrailer = 4; // Adler-32
    // Deflate, a window of up to 32 KB, no preset dictionary, check bits right: what inflate
    // accepts.
    if (size < kHeader || outputSize <= 0 || (input[0] & 0x0F) != 8 || (input[0] >> 4) > 7 ||
        (input[1] & 0x20) != 0 || (input[0] * 256 + input[1]) % 31 != 0)
        return false;
    // Its tables take some 45 KB: one per thread that reads compressed values, made at its first.
    thread_local std::unique_ptr<TZDBDeflateDecoder> decoder;
    if (!decoder) decoder = std::make_unique<TZDBDeflateDecoder>();
    size_t made = 0;
    size_t used = 0;
    if (!decoder->Decode(input + kHeader, static_cast<size_t>(size - kHeader), output,
                         static_cast<size_t>(outputSize), made, used, crc) ||
        static_cast<size_t>(size - kHeader) - used < kTrailer)
        return false;
    produced = static_cast<int32_t>(made);
    return true;
}
