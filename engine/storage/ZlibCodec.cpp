#include "engine/storage/ZlibCodec.h"

#include "engine/storage/CodecBuffer.h"

#include <zlib.h>

using namespace ZDBCodecBuffer;

bool ZlibCompressBuffer(int level, const uint8_t* input, int32_t size,
                        std::vector<uint8_t>& output) {
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) return false;
    output.resize(InitialCompressCapacity(size));
    z.next_in = const_cast<Bytef*>(input);
    z.avail_in = static_cast<uInt>(size);
    size_t produced = 0;
    bool ok = false;
    for (;;) {
        z.next_out = output.data() + produced;
        z.avail_out = static_cast<uInt>(output.size() - produced);
        const int rc = deflate(&z, Z_FINISH);
        produced = output.size() - z.avail_out;
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        // Anything but "out of room" is a failure.
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || z.avail_out != 0 ||
            output.size() > static_cast<size_t>(INT32_MAX) - CompressGrowth)
            break;
        output.resize(output.size() + CompressGrowth);
    }
    deflateEnd(&z);
    output.resize(ok ? produced : 0);
    return ok;
}

bool ZlibDecompressBuffer(const uint8_t* input, int32_t size, int32_t expectedSize,
                          std::vector<uint8_t>& output) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    output.resize(InitialDecompressCapacity(size, expectedSize));
    z.next_in = const_cast<Bytef*>(input);
    z.avail_in = static_cast<uInt>(size);
    size_t produced = 0;
    bool ok = false;
    for (;;) {
        z.next_out = output.data() + produced;
        z.avail_out = static_cast<uInt>(output.size() - produced);
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced = output.size() - z.avail_out;
        if (rc == Z_STREAM_END) {
            ok = FitsExpected(produced, expectedSize);
            break;
        }
        // Damaged data, or room left over while the input ran out before the end (truncated).
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || z.avail_out != 0) break;
        if (!GrowDecompressOutput(output, expectedSize)) break;
    }
    inflateEnd(&z);
    output.resize(ok ? produced : 0);
    return ok;
}
