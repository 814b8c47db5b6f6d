// The engine's CRC-32 against zlib's crc32_z (the routine it used alone before) over buffers of
// one size each, in GB/s. Each side runs the same number of passes over the same buffer; the
// median of several timings is reported.
//   crc_<size>       ZDBCrc32 vs crc32_z on a <size> buffer
//   crc_libdeflate_<size>  ZDBCrc32 vs libdeflate's CRC-32 (the engine's is ~crc32(~start))
//   crc_copy_<size>  ZDBCrc32Copy vs memcpy then ZDBCrc32, copying a <size> buffer to another
#include "BenchReport.h"

#include "engine/base/ZDBCrc32.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

template <typename Crc>
double GigabytesPerSecond(const std::vector<uint8_t>& buffer, Crc crc, size_t passes,
                          uint32_t& sink) {
    std::vector<double> rates;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < passes; ++i)
            sink ^= crc(sink, buffer.data(), buffer.size());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rates.push_back(static_cast<double>(buffer.size()) * passes / seconds / 1e9);
    }
    std::nth_element(rates.begin(), rates.begin() + 2, rates.end());
    return rates[2];
}

} // namespace

int main(int argc, char** argv) {
    const size_t totalBytes = bench::Quick(argc, argv) ? (size_t{16} << 20) : (size_t{1} << 30);
    std::mt19937 random(1);
    uint32_t sink = 0;
    for (size_t size : {size_t{256}, size_t{1024}, size_t{4096}, size_t{65536}}) {
        std::vector<uint8_t> buffer(size);
        for (uint8_t& b : buffer)
            b = static_cast<uint8_t>(random());
        const size_t passes = totalBytes / size;
        const double ours = GigabytesPerSecond(buffer, ZDBCrc32, passes, sink);
        const double ref = GigabytesPerSecond(
            buffer,
            [](uint32_t start, const uint8_t* p, size_t n) {
                return static_cast<uint32_t>(crc32_z(start, p, n));
            },
            passes, sink);
        bench::Report("crc_" + std::to_string(size), ours, ref, "GB/s");
        const double library = GigabytesPerSecond(
            buffer,
            [](uint32_t start, const uint8_t* p, size_t n) {
                return ~libdeflate_crc32(~start, p, n);
            },
            passes, sink);
        bench::Report("crc_libdeflate_" + std::to_string(size), ours, library, "GB/s");
    }
    // Copying into a buffer of the same size (a decompressed block is read by its caller right
    // after, so both stay in the caches as they would there).
    for (size_t size : {size_t{4096}, size_t{32768}, size_t{524288}}) {
        std::vector<uint8_t> buffer(size);
        for (uint8_t& b : buffer)
            b = static_cast<uint8_t>(random());
        std::vector<uint8_t> target(size);
        uint8_t* to = target.data();
        const size_t passes = totalBytes / size;
        const double fused = GigabytesPerSecond(
            buffer,
            [to](uint32_t start, const uint8_t* p, size_t n) {
                return ZDBCrc32Copy(start, to, p, n);
            },
            passes, sink);
        const double apart = GigabytesPerSecond(
            buffer,
            [to](uint32_t start, const uint8_t* p, size_t n) {
                std::memcpy(to, p, n);
                return ZDBCrc32(start, to, n);
            },
            passes, sink);
        bench::Report("crc_copy_" + std::to_string(size), fused, apart, "GB/s");
    }
    std::printf("(checksum %08x)\n", sink);
    return 0;
}
