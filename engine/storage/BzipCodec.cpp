#include "engine/storage/BzipCodec.h"

#include "engine/storage/CodecBuffer.h"

#include <bzlib.h>

using namespace ZDBCodecBuffer;

bool BzipCompressBuffer(int blockSize100k, const uint8_t* input, int32_t size,
                        std::vector<uint8_t>& output) {
    bz_stream s{};
    if (BZ2_bzCompressInit(&s, blockSize100k, 0, 0) != BZ_OK) return false;
    output.resize(InitialCompressCapacity(size));
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(input));
    s.avail_in = static_cast<unsigned>(size);
    size_t produced = 0;
    bool ok = false;
    for (;;) {
        s.next_out = reinterpret_cast<char*>(output.data() + produced);
        s.avail_out = static_cast<unsigned>(output.size() - produced);
        const int rc = BZ2_bzCompress(&s, BZ_FINISH);
        produced = output.size() - s.avail_out;
        if (rc == BZ_STREAM_END) {
            ok = true;
            break;
        }
        if (rc != BZ_FINISH_OK) break;
        if (s.avail_out == 0) {
            if (output.size() > static_cast<size_t>(INT32_MAX) - CompressGrowth) break;
            output.resize(output.size() + CompressGrowth);
        }
    }
    BZ2_bzCompressEnd(&s);
    output.resize(ok ? produced : 0);
    return ok;
}

bool BzipDecompressBuffer(const uint8_t* input, int32_t size, int32_t expectedSize,
                          std::vector<uint8_t>& output) {
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return false;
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
            ok = FitsExpected(produced, expectedSize);
            break;
        }
        if (rc != BZ_OK) break;
        if (s.avail_out == 0) {
            if (!GrowDecompressOutput(output, expectedSize)) break;
        } else if (s.avail_in == 0 || (s.avail_in == inBefore && produced == before)) {
            break; // the input ended before the data did
        }
    }
    BZ2_bzDecompressEnd(&s);
    output.resize(ok ? produced : 0);
    return ok;
}
