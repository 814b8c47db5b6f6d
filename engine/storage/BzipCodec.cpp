/*
 * Wraps libbzip2 to compress or decompress a whole buffer in a single call. TBzipStream ends the
 * library stream on every return and throw. Output space is sized and grown by the shared
 * codec-buffer helpers, and output is shrunk to the bytes produced on success or emptied on
 * failure.
 */
#include "engine/storage/BzipCodec.h"

#include "engine/storage/CodecBuffer.h"

#include <bzlib.h>

using namespace ZDBCodecBuffer;

namespace {

// A bzip2 stream ended on every path, also when growing the output throws.
class TBzipStream {
public:
    explicit TBzipStream(bool compressing) : compressing_(compressing) {}
    // End is called only after a successful init; ending a stream that was never initialised is
    // not allowed.
    ~TBzipStream() {
        if (!started_) return;
        if (compressing_)
            BZ2_bzCompressEnd(&stream_);
        else
            BZ2_bzDecompressEnd(&stream_);
    }
    TBzipStream(const TBzipStream&) = delete;
    TBzipStream& operator=(const TBzipStream&) = delete;

    bool Start(int blockSize100k) {
        started_ = (compressing_ ? BZ2_bzCompressInit(&stream_, blockSize100k, 0, 0)
                                 : BZ2_bzDecompressInit(&stream_, 0, 0)) == BZ_OK;
        return started_;
    }
    bz_stream& operator*() { return stream_; }

private:
    bz_stream stream_{};
    bool compressing_;
    bool started_ = false;
};

} // namespace

bool BzipCompressBuffer(int blockSize100k, const uint8_t* input, int32_t size,
                        std::vector<uint8_t>& output) {
    TBzipStream stream(true);
    if (!stream.Start(blockSize100k)) return false;
    bz_stream& s = *stream;
    // Example: size 1000 gives (1000 + 100 + 267) / 256 * 256 = 1280 bytes to start.
    output.resize(InitialCompressCapacity(size));
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(input));
    s.avail_in = static_cast<unsigned>(size);
    size_t produced = 0;
    bool ok = false;
    for (;;) {
        s.next_out = reinterpret_cast<char*>(output.data() + produced);
        s.avail_out = static_cast<unsigned>(output.size() - produced);
        // BZ_FINISH is repeated until BZ_STREAM_END; BZ_FINISH_OK means more output space is
        // needed.
        const int rc = BZ2_bzCompress(&s, BZ_FINISH);
        produced = output.size() - s.avail_out;
        if (rc == BZ_STREAM_END) {
            ok = true;
            break;
        }
        if (rc != BZ_FINISH_OK) break;
        if (s.avail_out == 0) {
            // The buffer size is kept within int32 so that avail_out and the callers' 32-bit sizes
            // stay valid.
            if (output.size() > static_cast<size_t>(INT32_MAX) - CompressGrowth) break;
            output.resize(output.size() + CompressGrowth);
        }
    }
    // A failed call leaves output empty rather than holding partial data.
    output.resize(ok ? produced : 0);
    return ok;
}

bool BzipDecompressBuffer(const uint8_t* input, int32_t size, int32_t expectedSize,
                          std::vector<uint8_t>& output) {
    TBzipStream stream(false);
    if (!stream.Start(0)) return false;
    bz_stream& s = *stream;
    // Example: input 1000 and expected 5000 give max(1024 * 4, 65536) = 65536, capped to 5001.
    output.resize(InitialDecompressCapacity(size, expectedSize));
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(input));
    s.avail_in = static_cast<unsigned>(size);
    size_t produced = 0;
    bool ok = false;
    for (;;) {
        const unsigned inBefore = s.avail_in;
        s.next_out = reinterpret_cast<char*>(output.data() + produced);
        s.avail_out = static_cast<unsigned>(output.size() - produced);
        const int rc = BZ2_bzDecompress(&s);
        const size_t before = produced;
        produced = output.size() - s.avail_out;
        if (rc == BZ_STREAM_END) {
            // Reaching the end is not enough: data longer than the expected size also fails.
            ok = FitsExpected(produced, expectedSize);
            break;
        }
        if (rc != BZ_OK) break;
        if (s.avail_out == 0) {
            // The output doubles up to the expected size plus one; a full buffer at that limit
            // means the data is longer than announced.
            if (!GrowDecompressOutput(output, expectedSize)) break;
        } else if (s.avail_in == 0 || (s.avail_in == inBefore && produced == before)) {
            break; // the input ended before the data did
        }
    }
    output.resize(ok ? produced : 0);
    return ok;
}
