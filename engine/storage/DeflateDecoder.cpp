#include "engine/storage/DeflateDecoder.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBCrc32.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A table entry: bits 0-5 the bits to drop, the code's and its extra bits together (in a link,
// the first-level index bits), 8-11 the code's own bits (in a link, the index bits of the
// second-level table it points to), 12-15 and 31 the kind, 16-30 the value (the literal, a length
// or distance base, or where the second-level table starts). A symbol with extra bits decodes to
// the value plus the bits above its code: one shift of the input for code and extra bits.
constexpr uint32_t kEnd = 1u << 12;
constexpr uint32_t kLink = 2u << 12;
constexpr uint32_t kBase = 4u << 12; // a length or a distance: the value plus the extra bits
// A length whose extra bits are in the first-level index: the value is the length itself (and
// the code's own bits are given as all the bits, so that kBase's sum adds nothing).
constexpr uint32_t kWhole = 8u << 12;
constexpr uint32_t kLiteral = 1u << 31; // the sign bit: one test
// Kind 0: a symbol that valid data never uses (reserved, or not in an incomplete code).

// Without the code's own length, which the table adds.
constexpr uint32_t Entry(uint32_t value, uint32_t extra, uint32_t kind) {
    return value << 16 | kind | extra;
}

// The entry for a symbol's code of `length` bits.
constexpr uint32_t WithCode(uint32_t info, uint32_t length) {
    return (info + length) | length << 8;
}

constexpr bool IsLiteral(uint32_t entry) {
    return static_cast<int32_t>(entry) < 0;
}

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the code lengths of its code-length code.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// What each symbol decodes to; 286, 287 and distances 30, 31 stay 0 (never valid).
constexpr std::array<uint32_t, 288> kLitLenInfo = [] {
    std::array<uint32_t, 288> info{};
    for (uint32_t s = 0; s < 256; ++s)
        info[s] = Entry(s, 0, kLiteral);
    info[256] = kEnd;
    for (int i = 0; i < 29; ++i)
        info[257 + i] = Entry(kLengthBase[i], kLengthExtra[i], kBase);
    return info;
}();
constexpr std::array<uint32_t, 32> kDistanceInfo = [] {
    std::array<uint32_t, 32> info{};
    for (int i = 0; i < 30; ++i)
        info[i] = Entry(kDistanceBase[i], kDistanceExtra[i], kBase);
    return info;
}();
constexpr std::array<uint32_t, 19> kCodeLengthInfo = [] {
    std::array<uint32_t, 19> info{};
    for (uint32_t s = 0; s < 19; ++s)
        info[s] = Entry(s, 0, kBase);
    return info;
}();

constexpr int kMaxCodeBits = 15;
constexpr int kCodeLengthTableBits = 7;

// Each byte with its bits in reverse order.
constexpr std::array<uint8_t, 256> kReversedBytes = [] {
    std::array<uint8_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte)
        for (uint32_t bit = 0; bit < 8; ++bit)
            if ((byte >> bit & 1) != 0) table[byte] |= static_cast<uint8_t>(0x80 >> bit);
    return table;
}();

// The low `bits` (1 to 15) bits of the code in reverse order.
uint32_t Reversed(uint32_t code, int bits) {
    const uint32_t both = uint32_t{kReversedBytes[code & 0xFF]} << 8 | kReversedBytes[code >> 8];
    return both >> (16 - bits);
}

// Fills a decoding table for the canonical code of these code lengths: entries indexed by the
// next tableBits bits of the input (deflate sends codes first bit lowest), and for codes longer
// than that a second-level table per first-level index, as long as its longest code needs.
// Refuses an over-subscribed code, and an incomplete one unless incompleteAllowed and it has a
// single one-bit code or none. Unused entries are kind 0. With `whole`, a length whose code and
// extra bits fit the first level gets an entry per value of its extra bits (kWhole).
bool BuildTable(uint32_t* table, int tableBits, const uint8_t* lengths, int count,
                const uint32_t* info, bool incompleteAllowed, bool whole = false) {
    // Four sets of counts, so that runs of one length (zeros above all) do not wait on one
    // counter in memory.
    uint16_t counts4[4][kMaxCodeBits + 1] = {};
    for (int s = 0; s < count; ++s)
        ++counts4[s & 3][lengths[s]];
    uint16_t counts[kMaxCodeBits + 1] = {};
    for (int length = 1; length <= kMaxCodeBits; ++length)
        counts[length] = static_cast<uint16_t>(counts4[0][length] + counts4[1][length] +
                                               counts4[2][length] + counts4[3][length]);
    int left = 1;
    int longest = 0;
    for (int length = 1; length <= kMaxCodeBits; ++length) {
        left = (left << 1) - counts[length];
        if (left < 0) return false;
        if (counts[length] != 0) longest = length;
    }
    if (left > 0 && !(incompleteAllowed && longest <= 1)) return false;
    const uint32_t tableSize = 1u << tableBits;
    if (left > 0) std::fill(table, table + tableSize, 0u);

    uint32_t next[kMaxCodeBits + 1] = {};
    for (int length = 1, code = 0; length <= kMaxCodeBits; ++length) {
        code = (code + counts[length - 1]) << 1;
        next[length] = static_cast<uint32_t>(code);
    }
    uint16_t reversed[288];
    for (int s = 0; s < count; ++s)
        if (lengths[s] != 0)
            reversed[s] = static_cast<uint16_t>(Reversed(next[lengths[s]]++, lengths[s]));

    const uint32_t mask = tableSize - 1;
    if (longest > tableBits) {
        // The first-level entry of each long code's first bits holds, for a moment, the
        // longest code through it (below 16, where a link has its kind bit set); then the link.
        for (int s = 0; s < count; ++s)
            if (lengths[s] > tableBits) table[reversed[s] & mask] = 0;
        for (int s = 0; s < count; ++s)
            if (lengths[s] > tableBits)
                table[reversed[s] & mask] =
                    std::max<uint32_t>(table[reversed[s] & mask], lengths[s]);
        uint32_t at = tableSize;
        for (int s = 0; s < count; ++s) {
            uint32_t& first = table[reversed[s] & mask];
            if (lengths[s] <= tableBits || first >= 16) continue;
            const uint32_t subBits = first - static_cast<uint32_t>(tableBits);
            first = Entry(at, static_cast<uint32_t>(tableBits), kLink) | subBits << 8;
            at += 1u << subBits;
        }
    }
    for (int s = 0; s < count; ++s) {
        const uint32_t length = lengths[s];
        if (length == 0) continue;
        if (length <= static_cast<uint32_t>(tableBits)) {
            const uint32_t extra = info[s] & 63;
            const uint32_t bits = length + extra;
            if (whole && (info[s] & kBase) != 0 && bits <= static_cast<uint32_t>(tableBits)) {
                for (uint32_t x = 0; x < 1u << extra; ++x) {
                    const uint32_t entry = (info[s] + (x << 16) + length) | kWhole | bits << 8;
                    for (uint32_t i = reversed[s] | x << length; i < tableSize; i += 1u << bits)
                        table[i] = entry;
                }
                continue;
            }
            for (uint32_t i = reversed[s]; i < tableSize; i += 1u << length)
                table[i] = WithCode(info[s], length);
            continue;
        }
        const uint32_t link = table[reversed[s] & mask];
        uint32_t* sub = table + (link >> 16);
        const uint32_t subSize = 1u << ((link >> 8) & 15);
        const uint32_t rest = length - static_cast<uint32_t>(tableBits);
        for (uint32_t i = reversed[s] >> tableBits; i < subSize; i += 1u << rest)
            sub[i] = WithCode(info[s], rest);
    }
    return true;
}

struct TFixedTables {
    uint32_t LitLen[1u << TZDBDeflateDecoder::LitLenTableBits];
    uint32_t Distance[1u << TZDBDeflateDecoder::DistanceTableBits];

    TFixedTables() {
        uint8_t lengths[288];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        BuildTable(LitLen, TZDBDeflateDecoder::LitLenTableBits, lengths, 288, kLitLenInfo.data(),
                   false, true);
        std::fill(lengths, lengths + 32, 5);
        BuildTable(Distance, TZDBDeflateDecoder::DistanceTableBits, lengths, 32,
                   kDistanceInfo.data(), false);
    }
};

const TFixedTables& FixedTables() {
    static const TFixedTables tables;
    return tables;
}

uint32_t LowBits(uint64_t bits, uint32_t count) {
    return static_cast<uint32_t>(bits) & ((1u << count) - 1);
}

// Fills `buffer` to at least 56 bits from the input a byte at a time; past its end zero bytes
// stand in and are counted in `overrun`.
inline void RefillBytewise(const uint8_t*& in, const uint8_t* end, uint64_t& buffer, uint8_t& left,
                           size_t& overrun) {
    while (left < 56) {
        if (in < end)
            buffer |= uint64_t{*in++} << left;
        else
            ++overrun;
        left += 8;
    }
}

// The same with one 8-byte load, for while 8 or more input bytes are left. The bits above
// `left` then hold the low bits of the next byte, which the next refill puts there again.
inline void RefillWord(const uint8_t*& in, uint64_t& buffer, uint8_t& left) {
    buffer |= zdb::LoadLE<uint64_t>(in) << left;
    in += (left ^ 63u) >> 3; // 63 - left
    left |= 56;
}

// Room the fast loop keeps at the end of the output: two literals, the longest match, and the
// overshoot of its copy (the first 16 bytes whole, then up to 7 bytes past the match).
constexpr ptrdiff_t kFastOutput = 2 + 258 + 16;
// Input the fast loop keeps: two 8-byte loads, each moving on by at most 7 bytes.
constexpr ptrdiff_t kFastInput = 16;

// For a match at distance 1 to 7, the first word of its bytes is the period (the distance's
// first bytes) repeated by one multiplication; at 8 (standing for 8 or more) the word as it is.
constexpr std::array<uint64_t, 9> kPeriodMask = [] {
    std::array<uint64_t, 9> mask{};
    for (uint32_t d = 1; d < 8; ++d)
        mask[d] = (uint64_t{1} << (8 * d)) - 1;
    mask[8] = ~uint64_t{0};
    return mask;
}();
constexpr std::array<uint64_t, 9> kPeriodRepeat = [] {
    std::array<uint64_t, 9> repeat{};
    for (uint32_t d = 1; d <= 8; ++d)
        for (uint32_t at = 0; at < 8; at += d)
            repeat[d] |= uint64_t{1} << (8 * at);
    return repeat;
}();
// After that word the copy goes on a word at a time from the source plus this: at a distance
// of 8 or more the source's 9th byte; at 1 to 7 the nearest whole number of periods, at least 8
// bytes, before the match's 9th byte, so that every word read is already written.
constexpr std::array<uint8_t, 9> kPeriodNext = [] {
    std::array<uint8_t, 9> next{};
    for (uint32_t d = 1; d < 8; ++d)
        next[d] = static_cast<uint8_t>(8 + d - (8 + d - 1) / d * d);
    next[8] = 8;
    return next;
}();

// Copies a match of `length` bytes from `back` bytes before `out` a word at a time, with no
// branch on the distance; writes up to 16 bytes, or 7 past the match when it is longer.
inline uint8_t* CopyMatch(uint8_t* out, uint32_t back, uint32_t length) {
    const uint32_t period = std::min(back, 8u);
    const uint8_t* from = out - back;
    // The load reaches into the match's own place when back < 8: those bytes are masked off.
    zdb::StoreLE(out, (zdb::LoadLE<uint64_t>(from) & kPeriodMask[period]) * kPeriodRepeat[period]);
    from += kPeriodNext[period];
    uint8_t* to = out + 8;
    uint8_t* const stop = out + length;
    do {
        std::memcpy(to, from, 8);
        to += 8;
        from += 8;
    } while (to < stop);
    return stop;
}

// Drops an entry's bits (its low 6; bits 6 and 7 of an entry are always 0, so the whole entry
// can be subtracted from the 8-bit count with no mask).
inline void Drop(uint64_t& buffer, uint8_t& left, uint32_t entry) {
    buffer >>= entry & 63;
    left = static_cast<uint8_t>(left - entry);
}

// The first-level entry of the next symbol.
template <int TableBits> inline uint32_t First(const uint32_t* table, uint64_t buffer) {
    return table[LowBits(buffer, TableBits)];
}

// The second-level entry a link points to, past the first level's bits.
template <int TableBits>
inline uint32_t Follow(const uint32_t* table, uint64_t& buffer, uint8_t& left, uint32_t link) {
    Drop(buffer, left, TableBits);
    return table[(link >> 16) + LowBits(buffer, (link >> 8) & 15)];
}

template <int TableBits>
inline uint32_t Lookup(const uint32_t* table, uint64_t& buffer, uint8_t& left) {
    const uint32_t entry = First<TableBits>(table, buffer);
    return (entry & kLink) != 0 ? Follow<TableBits>(table, buffer, left, entry) : entry;
}

// Drops a kBase symbol's code and extra bits; its value.
inline uint32_t Take(uint64_t& buffer, uint8_t& left, uint32_t entry) {
    const uint64_t symbolBits = buffer;
    Drop(buffer, left, entry);
    return (entry >> 16) + (LowBits(symbolBits, entry & 63) >> ((entry >> 8) & 15));
}

} // namespace

// The input bit by bit, lowest bit first, through a 64-bit buffer. Past the end of the input
// zero bytes stand in and are counted (overrun): using one of their bits means the data was
// cut short.
struct TZDBDeflateDecoder::TBits {
    const uint8_t* In;
    const uint8_t* End;
    uint64_t Buffer = 0;
    uint8_t Left = 0; // bits in Buffer; the bits above may hold the next byte's low bits
    size_t Overrun = 0;

    void Refill() { RefillBytewise(In, End, Buffer, Left, Overrun); }
    uint32_t Take(uint32_t count) {
        const uint32_t value = LowBits(Buffer, count);
        Buffer >>= count;
        Left -= count;
        return value;
    }
    bool Within() const { return Overrun * 8 <= Left; }
    // Drops the bits up to the next byte and hands the input on from there (unused whole bytes
    // given back); null when that lies past the end.
    const uint8_t* ByteAligned() {
        Take(Left & 7);
        const size_t unused = Left >> 3;
        if (unused < Overrun) return nullptr;
        In -= unused - Overrun;
        Buffer = 0;
        Left = 0;
        Overrun = 0;
        return In;
    }
};

bool TZDBDeflateDecoder::Decode(const uint8_t* input, size_t size, uint8_t* output,
                                size_t outputSize, size_t& produced, size_t& consumed,
                                uint32_t* crc) {
    TBits bits{input, input + size};
    outStart_ = out_ = output;
    outEnd_ = output + outputSize;
    uint32_t check = 0;
    for (bool final = false; !final;) {
        uint8_t* const blockStart = out_;
        bits.Refill();
        final = bits.Take(1) != 0;
        const uint32_t type = bits.Take(2);
        if (!bits.Within()) return false;
        bool ok = false;
        if (type == 0) {
            const uint8_t* at = bits.ByteAligned();
            if (at == nullptr || bits.End - at < 4) return false;
            const uint32_t length = zdb::LoadLE<uint16_t>(at);
            if ((length ^ 0xFFFF) != zdb::LoadLE<uint16_t>(at + 2)) return false;
            at += 4;
            if (static_cast<size_t>(bits.End - at) < length ||
                static_cast<size_t>(outEnd_ - out_) < length)
                return false;
            if (crc != nullptr)
                check = ZDBCrc32Copy(check, out_, at, length);
            else
                std::memcpy(out_, at, length);
            out_ += length;
            bits.In = at + length;
            ok = true;
        } else if (type == 1) {
            const TFixedTables& fixed = FixedTables();
            ok = DecodeBlock(bits, fixed.LitLen, fixed.Distance);
        } else if (type == 2) {
            ok = ReadDynamicTables(bits) && DecodeBlock(bits, litLen_, distance_);
        }
        if (!ok) return false;
        if (crc != nullptr && type != 0)
            check = ZDBCrc32(check, blockStart, static_cast<size_t>(out_ - blockStart));
    }
    const uint8_t* end = bits.ByteAligned();
    if (end == nullptr) return false;
    produced = static_cast<size_t>(out_ - outStart_);
    consumed = static_cast<size_t>(end - input);
    if (crc != nullptr) *crc = check;
    return true;
}

bool TZDBDeflateDecoder::ReadDynamicTables(TBits& bits) {
    bits.Refill();
    const uint32_t litLenCount = bits.Take(5) + 257;
    const uint32_t distanceCount = bits.Take(5) + 1;
    const uint32_t codeLengthCount = bits.Take(4) + 4;
    if (litLenCount > 286 || distanceCount > 30) return false;
    uint8_t codeLengths[19] = {};
    for (uint32_t i = 0; i < codeLengthCount; ++i) {
        bits.Refill();
        codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(bits.Take(3));
    }
    if (!bits.Within()) return false;
    uint32_t codeLengthTable[1u << kCodeLengthTableBits];
    if (!BuildTable(codeLengthTable, kCodeLengthTableBits, codeLengths, 19, kCodeLengthInfo.data(),
                    false))
        return false;

    // The code is complete, so every entry of its table is a symbol.
    uint8_t lengths[286 + 30];
    const uint32_t total = litLenCount + distanceCount;
    for (uint32_t n = 0; n < total;) {
        bits.Refill();
        const uint32_t entry = codeLengthTable[LowBits(bits.Buffer, kCodeLengthTableBits)];
        bits.Take(entry & 63);
        const uint32_t symbol = entry >> 16;
        if (symbol < 16) {
            lengths[n++] = static_cast<uint8_t>(symbol);
        } else {
            uint8_t value = 0;
            uint32_t repeat = 0;
            if (symbol == 16) {
                if (n == 0) return false;
                value = lengths[n - 1];
                repeat = 3 + bits.Take(2);
            } else if (symbol == 17) {
                repeat = 3 + bits.Take(3);
            } else {
                repeat = 11 + bits.Take(7);
            }
            if (total - n < repeat) return false;
            std::memset(lengths + n, value, repeat);
            n += repeat;
        }
        if (!bits.Within()) return false;
    }
    if (lengths[256] == 0) return false; // no end of block
    return BuildTable(litLen_, LitLenTableBits, lengths, static_cast<int>(litLenCount),
                      kLitLenInfo.data(), true, true) &&
           BuildTable(distance_, DistanceTableBits, lengths + litLenCount,
                      static_cast<int>(distanceCount), kDistanceInfo.data(), true);
}

// The symbols of one Huffman block up to its end of block. While the input and the output are
// far from their ends, a fast loop reads the input 8 bytes at a time, needs no bound check per
// symbol and copies matches a word at a time; the last symbols go one at a time with every
// bound checked.
bool TZDBDeflateDecoder::DecodeBlock(TBits& bits, const uint32_t* litLen,
                                     const uint32_t* distance) {
    // Locals rather than the members of `bits`, so that they stay in registers.
    const uint8_t* in = bits.In;
    const uint8_t* const end = bits.End;
    uint64_t buffer = bits.Buffer;
    uint8_t left = bits.Left;
    size_t overrun = bits.Overrun;
    uint8_t* out = out_;
    uint8_t* const outStart = outStart_;
    uint8_t* const outEnd = outEnd_;

    bool ended = false;
    if (end - in >= kFastInput && outEnd - out >= kFastOutput) {
        const uint8_t* const inLast = end - kFastInput;
        uint8_t* const outLast = outEnd - kFastOutput;
        // A turn refills to 56 bits or more, then decodes up to three literals (45 bits), or
        // up to two, a refill and a match (a length and a distance: at most 48 bits). The
        // next symbol's first-level entry is read from the bits after them before the match is
        // copied (all 64 bits of a refilled buffer are input), and a turn moves the input on by
        // at most 14 bytes and reads at most 15.
        RefillWord(in, buffer, left);
        uint32_t entry = First<LitLenTableBits>(litLen, buffer);
        while (in <= inLast && out <= outLast) {
            RefillWord(in, buffer, left);
            if (IsLiteral(entry)) {
                Drop(buffer, left, entry);
                *out++ = static_cast<uint8_t>(entry >> 16);
                entry = First<LitLenTableBits>(litLen, buffer);
                if (IsLiteral(entry)) {
                    Drop(buffer, left, entry);
                    *out++ = static_cast<uint8_t>(entry >> 16);
                    entry = First<LitLenTableBits>(litLen, buffer);
                    if (IsLiteral(entry)) {
                        Drop(buffer, left, entry);
                        *out++ = static_cast<uint8_t>(entry >> 16);
                        entry = First<LitLenTableBits>(litLen, buffer);
                        continue;
                    }
                }
                RefillWord(in, buffer, left);
            }
            uint32_t length = 0;
            if ((entry & kWhole) != 0) {
                length = entry >> 16;
                Drop(buffer, left, entry);
            } else {
                if ((entry & kLink) != 0) {
                    entry = Follow<LitLenTableBits>(litLen, buffer, left, entry);
                    if (IsLiteral(entry)) {
                        Drop(buffer, left, entry);
                        *out++ = static_cast<uint8_t>(entry >> 16);
                        entry = First<LitLenTableBits>(litLen, buffer);
                        continue;
                    }
                }
                if ((entry & kBase) == 0) {
                    if ((entry & kEnd) == 0) return false;
                    Drop(buffer, left, entry);
                    ended = true;
                    break;
                }
                length = Take(buffer, left, entry);
            }
            const uint32_t code = Lookup<DistanceTableBits>(distance, buffer, left);
            if ((code & kBase) == 0) return false;
            const uint32_t back = Take(buffer, left, code);
            entry = First<LitLenTableBits>(litLen, buffer);
            if (back > static_cast<size_t>(out - outStart)) return false;
            out = CopyMatch(out, back, length);
        }
    }
    while (!ended) {
        // Near the end of the output, the input can still be far from its end.
        if (end - in >= 8)
            RefillWord(in, buffer, left);
        else
            RefillBytewise(in, end, buffer, left, overrun);
        // 56 bits hold a whole match: 15 + 5 + 15 + 13.
        const uint32_t entry = Lookup<LitLenTableBits>(litLen, buffer, left);
        if (IsLiteral(entry)) {
            Drop(buffer, left, entry);
            if (overrun * 8 > left || out == outEnd) return false;
            *out++ = static_cast<uint8_t>(entry >> 16);
            continue;
        }
        if ((entry & kBase) == 0) {
            if ((entry & kEnd) == 0) return false;
            Drop(buffer, left, entry);
            if (overrun * 8 > left) return false;
            ended = true;
            break;
        }
        const uint32_t length = Take(buffer, left, entry);
        const uint32_t code = Lookup<DistanceTableBits>(distance, buffer, left);
        if ((code & kBase) == 0) return false;
        const uint32_t back = Take(buffer, left, code);
        if (overrun * 8 > left || back > static_cast<size_t>(out - outStart) ||
            length > static_cast<size_t>(outEnd - out))
            return false;
        if (static_cast<size_t>(outEnd - out) >= length + 16) {
            out = CopyMatch(out, back, length);
            continue;
        }
        const uint8_t* from = out - back;
        for (uint8_t* const stop = out + length; out < stop;)
            *out++ = *from++;
    }
    bits.In = in;
    bits.Buffer = buffer;
    bits.Left = left;
    bits.Overrun = overrun;
    out_ = out;
    return true;
}
