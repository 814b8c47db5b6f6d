#include "engine/storage/ZlibCodec.h"

#include "engine/storage/CodecBuffer.h"
#include "engine/storage/DeflateDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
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
// write's time and gains nothing. A sample of three slices (start, middle, end) is compressed
// first; when it does not shrink by at least a twentieth, the block goes out in deflate's stored
// form, which is still a zlib stream and reads back as any other.
constexpr int32_t kSampleSlice = 4096;
constexpr int32_t kSampledFrom = 4 * kSampleSlice;

bool WorthCompressing(int level, const uint8_t* input, int32_t size) {
    if (level == 0 || size < kSampledFrom) return true;
    std::array<uint8_t, 3 * kSampleSlice> sample;
    const int32_t offsets[3] = {0, (size - kSampleSlice) / 2, size - kSampleSlice};
    for (int i = 0; i < 3; ++i)
        std::copy_n(input + offsets[i], kSampleSlice, sample.begin() + i * kSampleSlice);
    thread_local std::vector<uint8_t> compressed;
    if (!Deflate(level, sample.data(), static_cast<int32_t>(sample.size()), compressed))
        return true;
    return compressed.size() * 20 < sample.size() * 19;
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
                        int32_t& produced) {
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
                         static_cast<size_t>(outputSize), made, used) ||
        static_cast<size_t>(size - kHeader) - used < kTrailer)
        return false;
    produced = static_cast<int32_t>(made);
    return true;
}
