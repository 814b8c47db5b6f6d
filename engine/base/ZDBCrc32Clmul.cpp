// CRC-32 by carry-less multiplication: the data is folded 16 bytes at a time in four independent
// lanes (a 128-bit remainder times x^k mod P is congruent to it moved k bits further on), the
// lanes are folded into one, and the last 128 bits are brought down to 32 with two more folds
// and a Barrett reduction. Tails shorter than 16 bytes go through the table routine.
//
// Bit order: the CRC is reflected, so the first byte's bit 0 is the highest power of x. A 128-bit
// block loaded little-endian holds x^127 at bit 0 and x^0 at bit 127; a 64-bit operand holds
// x^63 at bit 0. Multiplying two 64-bit operands gives a 127-bit product whose bit k is x^(126-k):
// read as a 128-bit block it is the true product times x, which the constants absorb.
#include "engine/base/ZDBCrc32.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// Polynomials in ordinary order (bit d holds x^d). P without its x^32 term; the engine's
// reflected 0xEDB88320 is its bit reversal.
constexpr uint64_t kP = 0x04C11DB7u;

constexpr uint64_t Reverse(uint64_t v, unsigned bits) {
    uint64_t r = 0;
    for (unsigned i = 0; i < bits; ++i)
        r |= ((v >> i) & 1u) << (bits - 1 - i);
    return r;
}
static_assert(Reverse(kP, 32) == 0xEDB88320u);

// x^k mod P.
constexpr uint64_t XPowerModP(unsigned k) {
    uint64_t r = 1;
    for (unsigned i = 0; i < k; ++i)
        r = (r & 0x80000000u) ? ((r << 1) & 0xFFFFFFFFu) ^ kP : r << 1;
    return r;
}

// The operand that, multiplied with the 64-bit half H of a block, gives a block congruent to
// H * x^k: x^(k-1) mod P (one power less for the product's extra x), reflected into bits 32..63.
constexpr uint64_t Times(unsigned k) {
    return Reverse(XPowerModP(k - 1), 32) << 32;
}

// floor(x^64 / P) by long division, for the Barrett step.
constexpr uint64_t QuotientOfX64() {
    uint64_t rem = 0, q = 0;
    for (int i = 64; i >= 0; --i) {
        rem = (rem << 1) | (i == 64 ? 1u : 0u);
        if (rem >> 32) {
            rem ^= (uint64_t{1} << 32) | kP;
            q |= uint64_t{1} << i;
        }
    }
    return q;
}

// Barrett operands: 33-bit polynomials reflected so that x^32 sits at bit 0.
constexpr uint64_t kMu = Reverse(QuotientOfX64(), 33);
constexpr uint64_t kPoly = Reverse((uint64_t{1} << 32) | kP, 33);
constexpr uint64_t kTimes96 = Times(96), kTimes64 = Times(64);

#define ZDB_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

// The bytes being folded: with kCopy every vector loaded is also stored at the same offset of
// the destination, so that copying and checking take one pass over the data.
template <bool kCopy> struct TSpan {
    const uint8_t* From;
    uint8_t* To;

    ZDB_CLMUL_TARGET __m128i Load(size_t at) const {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + at));
        if constexpr (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(To + at), v);
        return v;
    }
    void Advance(size_t n) {
        From += n;
        if constexpr (kCopy) To += n;
    }
    // Bytes too few for the folding go through the table.
    uint32_t Table(uint32_t start, size_t size) const {
        if constexpr (kCopy)
            return ZDBCrc32CopyTable(start, To, From, size);
        else
            return ZDBCrc32Table(start, From, size);
    }
};

// Pairs for moving a block d bits on: its first (higher) half times x^(d+64), its second times
// x^d. A template so the constants are computed while compiling.
template <unsigned d> ZDB_CLMUL_TARGET inline __m128i Distance() {
    constexpr uint64_t high = Times(d + 64), low = Times(d);
    return _mm_set_epi64x(static_cast<long long>(low), static_cast<long long>(high));
}

ZDB_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The remainder of the block X (the data's last 16 bytes with all before folded in) times x^32.
ZDB_CLMUL_TARGET uint32_t Reduce(__m128i x) {
    // X * x^32 = H * x^96 + L * x^32: H through a multiply, L by moving it 4 bytes down (the
    // bytes of H moved with it are cleared). The sum has degree below 96.
    const __m128i h96 = _mm_clmulepi64_si128(x, _mm_cvtsi64_si128(kTimes96), 0x00);
    const __m128i l32 = _mm_blend_epi16(_mm_srli_si128(x, 4), _mm_setzero_si128(), 0x03);
    const __m128i y = _mm_xor_si128(h96, l32);
    // Its top 32 coefficients (bits 32..63) times x^64 added to the low 64 leaves degree < 64.
    const __m128i z = _mm_xor_si128(_mm_clmulepi64_si128(y, _mm_cvtsi64_si128(kTimes64), 0x00), y);
    const uint64_t z64 = static_cast<uint64_t>(_mm_extract_epi64(z, 1));
    // Barrett: q = floor(Z / P) = floor(floor(Z / x^32) * mu / x^32); Z mod P = low 32 of Z + qP.
    const __m128i q =
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(z64 & 0xFFFFFFFFu), _mm_cvtsi64_si128(kMu), 0x00);
    const __m128i qp = _mm_clmulepi64_si128(_mm_and_si128(q, _mm_cvtsi32_si128(-1)),
                                            _mm_cvtsi64_si128(kPoly), 0x00);
    return static_cast<uint32_t>(z64 >> 32) ^
           static_cast<uint32_t>(static_cast<uint64_t>(_mm_cvtsi128_si64(qp)) >> 32);
}

// Folds the whole 16-byte blocks left after the lanes into x, reduces it, and continues over
// the tail with the table.
template <bool kCopy>
ZDB_CLMUL_TARGET inline uint32_t FinishBlocks(__m128i x, TSpan<kCopy> s, size_t size) {
    const __m128i by128 = Distance<128>();
    for (; size >= 16; s.Advance(16), size -= 16)
        x = _mm_xor_si128(Fold(x, by128), s.Load(0));
    return s.Table(Reduce(x), size);
}

template <bool kCopy>
ZDB_CLMUL_TARGET uint32_t Folded(uint32_t start, TSpan<kCopy> s, size_t size) {
    // Below four blocks the lanes do not pay for the reduction.
    if (size < 64) return s.Table(start, size);
    // The start value acts as the first 32 bits of the data.
    __m128i x0 = _mm_xor_si128(s.Load(0), _mm_cvtsi32_si128(static_cast<int>(start)));
    __m128i x1 = s.Load(16), x2 = s.Load(32), x3 = s.Load(48);
    s.Advance(64);
    size -= 64;
    const __m128i by512 = Distance<512>();
    for (; size >= 64; s.Advance(64), size -= 64) {
        x0 = _mm_xor_si128(Fold(x0, by512), s.Load(0));
        x1 = _mm_xor_si128(Fold(x1, by512), s.Load(16));
        x2 = _mm_xor_si128(Fold(x2, by512), s.Load(32));
        x3 = _mm_xor_si128(Fold(x3, by512), s.Load(48));
    }
    const __m128i x =
        _mm_xor_si128(_mm_xor_si128(Fold(x0, Distance<384>()), Fold(x1, Distance<256>())),
                      _mm_xor_si128(Fold(x2, Distance<128>()), x3));
    return FinishBlocks(x, s, size);
}

} // namespace

ZDB_CLMUL_TARGET uint32_t ZDBCrc32Clmul(uint32_t start, const void* data, size_t size) {
    if (data == nullptr) return start;
    return Folded(start, TSpan<false>{static_cast<const uint8_t*>(data), nullptr}, size);
}

ZDB_CLMUL_TARGET uint32_t ZDBCrc32CopyClmul(uint32_t start, void* to, const void* from,
                                            size_t size) {
    return Folded(start, TSpan<true>{static_cast<const uint8_t*>(from), static_cast<uint8_t*>(to)},
                  size);
}

bool ZDBCrc32ClmulSupported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

// The same folding with 256-bit registers, two blocks per multiply: four lanes of 32 bytes.
#define ZDB_WIDE_TARGET __attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1")))

namespace {

template <bool kCopy> ZDB_WIDE_TARGET inline __m256i LoadWide(const TSpan<kCopy>& s, size_t at) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.From + at));
    if constexpr (kCopy) _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.To + at), v);
    return v;
}

template <unsigned d> ZDB_WIDE_TARGET inline __m256i WideDistance() {
    constexpr uint64_t high = Times(d + 64), low = Times(d);
    return _mm256_set_epi64x(static_cast<long long>(low), static_cast<long long>(high),
                             static_cast<long long>(low), static_cast<long long>(high));
}

ZDB_WIDE_TARGET inline __m256i WideFold(__m256i x, __m256i k) {
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00),
                            _mm256_clmulepi64_epi128(x, k, 0x11));
}

template <bool kCopy>
ZDB_WIDE_TARGET uint32_t WideFolded(uint32_t start, TSpan<kCopy> s, size_t size) {
    if (size < 128) return Folded(start, s, size);
    __m256i y0 = _mm256_xor_si256(LoadWide(s, 0),
                                  _mm256_setr_epi32(static_cast<int>(start), 0, 0, 0, 0, 0, 0, 0));
    __m256i y1 = LoadWide(s, 32), y2 = LoadWide(s, 64), y3 = LoadWide(s, 96);
    s.Advance(128);
    size -= 128;
    const __m256i by1024 = WideDistance<1024>();
    for (; size >= 128; s.Advance(128), size -= 128) {
        y0 = _mm256_xor_si256(WideFold(y0, by1024), LoadWide(s, 0));
        y1 = _mm256_xor_si256(WideFold(y1, by1024), LoadWide(s, 32));
        y2 = _mm256_xor_si256(WideFold(y2, by1024), LoadWide(s, 64));
        y3 = _mm256_xor_si256(WideFold(y3, by1024), LoadWide(s, 96));
    }
    const __m256i y = _mm256_xor_si256(
        _mm256_xor_si256(WideFold(y0, WideDistance<768>()), WideFold(y1, WideDistance<512>())),
        _mm256_xor_si256(WideFold(y2, WideDistance<256>()), y3));
    // The register's first block moved onto its second.
    const __m128i x = _mm_xor_si128(Fold(_mm256_castsi256_si128(y), Distance<128>()),
                                    _mm256_extracti128_si256(y, 1));
    return FinishBlocks(x, s, size);
}

} // namespace

ZDB_WIDE_TARGET uint32_t ZDBCrc32ClmulWide(uint32_t start, const void* data, size_t size) {
    if (data == nullptr) return start;
    return WideFolded(start, TSpan<false>{static_cast<const uint8_t*>(data), nullptr}, size);
}

ZDB_WIDE_TARGET uint32_t ZDBCrc32CopyClmulWide(uint32_t start, void* to, const void* from,
                                               size_t size) {
    return WideFolded(
        start, TSpan<true>{static_cast<const uint8_t*>(from), static_cast<uint8_t*>(to)}, size);
}

bool ZDBCrc32ClmulWideSupported() {
    __builtin_cpu_init();
    return ZDBCrc32ClmulSupported() && __builtin_cpu_supports("vpclmulqdq") &&
           __builtin_cpu_supports("avx2");
}

#else

// Other processors have no such path.
uint32_t ZDBCrc32Clmul(uint32_t start, const void* data, size_t size) {
    return ZDBCrc32Table(start, data, size);
}

uint32_t ZDBCrc32ClmulWide(uint32_t start, const void* data, size_t size) {
    return ZDBCrc32Table(start, data, size);
}

uint32_t ZDBCrc32CopyClmul(uint32_t start, void* to, const void* from, size_t size) {
    return ZDBCrc32CopyTable(start, to, from, size);
}

uint32_t ZDBCrc32CopyClmulWide(uint32_t start, void* to, const void* from, size_t size) {
    return ZDBCrc32CopyTable(start, to, from, size);
}

bool ZDBCrc32ClmulSupported() {
    return false;
}

bool ZDBCrc32ClmulWideSupported() {
    return false;
}

#endif
