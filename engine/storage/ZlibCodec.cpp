#include "engine/storage/ZlibCodec.h"

#include "engine/storage/CodecBuffer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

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

bool ZlibCopyStoredForm(const uint8_t* input, int32_t size, uint8_t* output, int32_t outputSize,
                        int32_t& produced) {
    constexpr int32_t kTrailer = 4; // Adler-32
    // zlib header: deflate, window up to 32 KB, no preset dictionary, check bits right.
    if (size < 2 || (input[0] & 0x0F) != 8 || (input[0] >> 4) > 7 || (input[1] & 0x20) != 0 ||
        (input[0] * 256 + input[1]) % 31 != 0)
        return false;
    int32_t at = 2;
    int32_t done = 0;
    for (;;) {
        // A stored block: the 3 header bits (final, type 00) padded to the byte, LEN, ~LEN, then
        // LEN bytes; the next block starts on the next byte.
        if (size - at < 5) return false;
        const uint8_t head = input[at];
        if (((head >> 1) & 3) != 0) return false;
        const int32_t length = input[at + 1] | input[at + 2] << 8;
        const int32_t complement = input[at + 3] | input[at + 4] << 8;
        if ((length ^ 0xFFFF) != complement) return false;
        at += 5;
        if (size - at < length || outputSize - done < length) return false;
        std::memcpy(output + done, input + at, static_cast<size_t>(length));
        at += length;
        done += length;
        if ((head & 1) != 0) break;
    }
    if (size - at < kTrailer) return false;
    produced = done;
    return true;
}

bool ZlibDecompressInto(const uint8_t* input, int32_t size, uint8_t* output, int32_t outputSize,
                        int32_t& produced) {
    if (ZlibCopyStoredForm(input, size, output, outputSize, produced)) return true;
    z_stream* z = StartInflate();
    if (z == nullptr) return false;
    z->next_in = const_cast<Bytef*>(input);
    z->avail_in = static_cast<uInt>(size);
    z->next_out = output;
    z->avail_out = static_cast<uInt>(outputSize);
    const int rc = inflate(z, Z_NO_FLUSH);
    produced = outputSize - static_cast<int32_t>(z->avail_out);
    if (rc == Z_STREAM_END) return true;
    // Damaged data, or room left over while the input ran out before the end (truncated).
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || z->avail_out != 0) return false;
    // The output is full, so the data must end here: one byte more of room shows data that
    // goes on.
    uint8_t beyond = 0;
    z->next_out = &beyond;
    z->avail_out = 1;
    return inflate(z, Z_NO_FLUSH) == Z_STREAM_END && z->avail_out == 1;
}
