/*
 * Sends compression and decompression by algorithm id to the zlib, bzip2 and PPM codecs, and maps
 * ids to names, default block sizes and PPM settings. Both directions clear the output first and
 * leave it empty on any failure, so a caller sees a whole result or nothing. DecompressBufferInto
 * writes zlib output straight into the caller's memory; the other codecs decompress into a leased
 * buffer that is then copied.
 */
#include "engine/storage/Compression.h"

#include "engine/base/ZDBCrc32.h"
#include "engine/storage/BlockBuffers.h"
#include "engine/storage/BzipCodec.h"
#include "engine/storage/PpmCompressor.h"
#include "engine/storage/ZlibCodec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace {

constexpr std::array<std::string_view, 4> Names = {"NONE", "ZLIB", "BZIP", "PPM"};

} // namespace

bool CompressBuffer(uint8_t algorithm, uint8_t mode, const uint8_t* input, int32_t size,
                    std::vector<uint8_t>& output) {
    output.clear();
    // Modes above 9 are refused here, before any codec sees them.
    if (size <= 0 || input == nullptr || mode > 9) return false;
    bool ok = false;
    switch (algorithm) {
    case ZDBCompressionZlib:
        ok = ZlibCompressBuffer(mode, input, size, output);
        break;
    case ZDBCompressionBzip:
        // bzip2 has no mode 0, so 0 runs as 1, its smallest block.
        ok = BzipCompressBuffer(mode == 0 ? 1 : mode, input, size, output);
        break;
    case ZDBCompressionPpm: {
        const TZDBPpmSettings settings = PpmSettingsForMode(mode);
        ok = PpmCompressBuffer(settings.Order, settings.MemoryMegabytes, input, size, output);
        break;
    }
    default:
        return false;
    }
    // An empty output counts as failure, so a true result always comes with bytes to store.
    if (!ok || output.empty()) {
        output.clear();
        return false;
    }
    return true;
}

bool DecompressBuffer(uint8_t algorithm, const uint8_t* input, int32_t size, int32_t expectedSize,
                      std::vector<uint8_t>& output) {
    output.clear();
    // The mode is not needed: each codec's format carries what decompression needs.
    if (size <= 0 || input == nullptr) return false;
    bool ok = false;
    switch (algorithm) {
    case ZDBCompressionZlib:
        ok = ZlibDecompressBuffer(input, size, expectedSize, output);
        break;
    case ZDBCompressionBzip:
        ok = BzipDecompressBuffer(input, size, expectedSize, output);
        break;
    case ZDBCompressionPpm:
        ok = PpmDecompressBuffer(input, size, expectedSize, output);
        break;
    default:
        return false;
    }
    if (!ok) output.clear();
    return ok;
}

bool DecompressBufferInto(uint8_t algorithm, const uint8_t* input, int32_t size, uint8_t* output,
                          int32_t outputSize, int32_t& produced, uint32_t* crc) {
    produced = 0;
    if (size <= 0 || input == nullptr || outputSize <= 0) return false;
    if (algorithm == ZDBCompressionZlib)
        return ZlibDecompressInto(input, size, output, outputSize, produced, crc);
    // The others decompress into a buffer of their own (recycled), then copied.
    ZDBBlockBuffers::TLease lease(static_cast<size_t>(outputSize));
    std::vector<uint8_t>& buffer = lease.Bytes();
    // A codec that reports success but produced more than outputSize fails here, so the caller's
    // buffer is never overrun.
    if (!DecompressBuffer(algorithm, input, size, outputSize, buffer) ||
        buffer.size() > static_cast<size_t>(outputSize))
        return false;
    // With a CRC wanted, the copy goes through ZDBCrc32Copy, which gives the CRC as it writes.
    if (crc != nullptr)
        *crc = ZDBCrc32Copy(0, output, buffer.data(), buffer.size());
    else
        std::copy(buffer.begin(), buffer.end(), output);
    produced = static_cast<int32_t>(buffer.size());
    return true;
}

uint8_t CompressionAlgorithmByName(std::string_view name) {
    std::string upper(name);
    // Matching is case-blind: "zlib" becomes "ZLIB" and gives 1. An unknown name gives 0, the same
    // as "NONE".
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (size_t id = 0; id < Names.size(); ++id)
        if (upper == Names[id]) return static_cast<uint8_t>(id);
    return ZDBCompressionNone;
}

std::string_view CompressionAlgorithmName(uint8_t algorithm) {
    // Ids from 4 up fall back to "NONE" rather than indexing past the table.
    return algorithm < Names.size() ? Names[algorithm] : Names[ZDBCompressionNone];
}

int32_t DefaultCompressedBlockSize(uint8_t mode) {
    if (mode == 0) return 102400;
    // Modes fall in bands 0, 1-3, 4-6 and 7 up; modes above 9 take the last band.
    if (mode <= 3) return 524288;
    if (mode <= 6) return 1048576;
    return 1572864;
}

TZDBPpmSettings PpmSettingsForMode(uint8_t mode) {
    static constexpr int Orders[9] = {2, 3, 4, 5, 7, 8, 10, 13, 16};
    static constexpr int Memory[9] = {2, 3, 7, 16, 22, 25, 40, 100, 100};
    // Mode 0 shares index 0 with mode 1, and modes above 9 clamp to index 8. Mode 5 gives index 4:
    // order 7, 22 MiB.
    const int index = mode == 0 ? 0 : (mode > 9 ? 8 : mode - 1);
    return {Orders[index], Memory[index]};
}
