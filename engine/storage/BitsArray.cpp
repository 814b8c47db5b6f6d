/*
 * Implements the bit array's storage and queries over a byte vector, keeping setCount_ in step
 * with the bits on every change. Every writer keeps the spare high bits of the last byte clear, so
 * byte popcounts can be summed without masking. Rank and Select use the all-set shortcut; stream
 * loading builds a separate array and replaces this one only once the bits and their count agree.
 */
#include "engine/storage/BitsArray.h"

#include "engine/base/ZDBException.h"
#include "engine/values/StreamItems.h"

#include <algorithm>
#include <bit>

namespace {

// Codes of the stream form's items.
constexpr int32_t kReadCode = 10430;
constexpr int32_t kWriteCode = 10431;

int32_t ByteCount(int32_t bits) {
    // The sum is done in 64 bits so that INT32_MAX bits does not overflow: (2147483647 + 7) / 8 =
    // 268435456 bytes.
    return static_cast<int32_t>((static_cast<int64_t>(bits) + 7) / 8);
}

int32_t Ones(uint8_t byte) {
    return std::popcount(byte);
}

} // namespace

void TZDBBitsArray::CheckPosition(int32_t position, int32_t code) const {
    if (position < 0 || position >= count_)
        throw EZDBException(code, "Invalid bit no = %d, number of bits = %d", {position, count_});
}

void TZDBBitsArray::ClearTail() {
    // Example: count_ = 10 gives 10 % 8 = 2 and mask 3, so only bits 0 and 1 of byte 1 survive. A
    // multiple of 8 has no spare bits to clear.
    if (count_ % 8 != 0) bytes_.back() &= static_cast<uint8_t>((1u << (count_ % 8)) - 1);
}

void TZDBBitsArray::Recount() {
    setCount_ = 0;
    for (uint8_t byte : bytes_)
        setCount_ += Ones(byte);
}

void TZDBBitsArray::Resize(int32_t count) {
    if (count < 0) count = 0;
    const bool shrinking = count < count_;
    count_ = count;
    if (count == 0) {
        // Swapping with an empty vector releases the capacity, which clear() would keep.
        std::vector<uint8_t>().swap(bytes_);
        setCount_ = 0;
        return;
    }
    // Growing within the last byte needs no work, because ClearTail has already cleared those
    // bits. New bytes are added as zero.
    bytes_.resize(static_cast<size_t>(ByteCount(count)), 0);
    if (shrinking) {
        ClearTail();
        Recount();
    }
}

bool TZDBBitsArray::GetBit(int32_t position) const {
    CheckPosition(position, 10394);
    return (bytes_[static_cast<size_t>(position / 8)] >> (position % 8)) & 1;
}

void TZDBBitsArray::SetBit(int32_t position, bool value) {
    CheckPosition(position, 10395);
    uint8_t& byte = bytes_[static_cast<size_t>(position / 8)];
    const uint8_t mask = static_cast<uint8_t>(1u << (position % 8));
    // Returning early when the bit already has the value keeps setCount_ from counting a change
    // twice.
    if (((byte & mask) != 0) == value) return;
    byte ^= mask;
    setCount_ += value ? 1 : -1;
}

void TZDBBitsArray::SetAll() {
    std::fill(bytes_.begin(), bytes_.end(), uint8_t(0xFF));
    // 0xFF also fills the spare bits of the last byte, and these must be cleared again.
    if (!bytes_.empty()) ClearTail();
    setCount_ = count_;
}

void TZDBBitsArray::ClearAll() {
    std::fill(bytes_.begin(), bytes_.end(), uint8_t(0));
    setCount_ = 0;
}

int32_t TZDBBitsArray::Rank(int32_t position) const {
    CheckPosition(position, 10429);
    // When every bit is set, bits 0..position number position + 1.
    if (AllSet()) return position + 1;
    int32_t rank = 0;
    const int32_t whole = position / 8;
    for (int32_t i = 0; i < whole; ++i)
        rank += Ones(bytes_[static_cast<size_t>(i)]);
    const uint8_t last = bytes_[static_cast<size_t>(whole)];
    // (2u << k) - 1 keeps bits 0..k of the last byte. Example: position 10 gives k = 2 and mask 7,
    // so bits 8, 9 and 10 are counted.
    return rank + Ones(static_cast<uint8_t>(last & ((2u << (position % 8)) - 1)));
}

int32_t TZDBBitsArray::Select(int32_t n) const {
    if (n < 0 || n >= setCount_)
        throw EZDBException(10428, "Invalid bit no = %d, number of bits = %d", {n, setCount_});
    if (AllSet()) return n;
    // Whole bytes are skipped by their popcount until the byte that holds the n-th set bit.
    // Example: bytes {0b101, 0b010} and n = 2: byte 0 uses up 2, then bit 1 of byte 1 gives 9.
    int32_t left = n;
    for (size_t i = 0; i < bytes_.size(); ++i) {
        const int32_t ones = Ones(bytes_[i]);
        if (left >= ones) {
            left -= ones;
            continue;
        }
        for (int32_t bit = 0;; ++bit)
            if ((bytes_[i] >> bit) & 1 && left-- == 0) return static_cast<int32_t>(i) * 8 + bit;
    }
    // Unreachable while SetCount() is right; a wrong count must not index past the bytes.
    throw EZDBException(10428, "Invalid bit no = %d, number of bits = %d", {n, setCount_});
}

int32_t TZDBBitsArray::NextSetBit(int32_t position) const {
    // A negative position starts the search at 0.
    for (int32_t i = position < 0 ? 0 : position + 1; i < count_; ++i) {
        const uint8_t byte = bytes_[static_cast<size_t>(i / 8)];
        // An all-zero byte met at its first bit is skipped whole; i += 7 and the loop's ++i land
        // on the next byte.
        if (i % 8 == 0 && byte == 0) {
            i += 7;
            continue;
        }
        if ((byte >> (i % 8)) & 1) return i;
    }
    return -1;
}

int32_t TZDBBitsArray::PriorSetBit(int32_t position) const {
    // A position past Count() is treated as Count(), so the search starts at the last bit.
    for (int32_t i = position > count_ ? count_ - 1 : position - 1; i >= 0; --i) {
        const uint8_t byte = bytes_[static_cast<size_t>(i / 8)];
        // The mirror of NextSetBit: an all-zero byte met at its top bit is skipped whole.
        if (i % 8 == 7 && byte == 0) {
            i -= 7;
            continue;
        }
        if ((byte >> (i % 8)) & 1) return i;
    }
    return -1;
}

void TZDBBitsArray::SaveToStream(TStream& stream) const {
    zdb::WriteItem<int32_t>(stream, count_, kWriteCode);
    zdb::WriteItem<int32_t>(stream, setCount_, kWriteCode);
    // An empty array writes only the two counts, and loading reads no bytes for count 0.
    if (!bytes_.empty())
        WriteBlock(bytes_.data(), static_cast<int32_t>(bytes_.size()), stream, kWriteCode);
}

void TZDBBitsArray::LoadFromStream(TStream& stream) {
    const int32_t count = zdb::ReadItem<int32_t>(stream, kReadCode);
    const int32_t setCount = zdb::ReadItem<int32_t>(stream, kReadCode);
    if (count < 0 || setCount < 0 || setCount > count)
        zdb::ThrowBadStreamItem(stream, 8, kReadCode);
    // The byte count is checked against what the stream still holds before any bytes are allocated
    // for it.
    zdb::CheckStreamRemaining(stream, ByteCount(count), kReadCode);
    // Building into a separate array leaves *this unchanged when any check below raises.
    TZDBBitsArray loaded;
    loaded.count_ = count;
    loaded.bytes_.resize(static_cast<size_t>(ByteCount(count)));
    if (count > 0) {
        ReadBlock(loaded.bytes_.data(), static_cast<int32_t>(loaded.bytes_.size()), stream,
                  kReadCode);
        // Spare bits that arrive set from the stream are dropped before recounting, as the
        // in-memory invariant requires.
        loaded.ClearTail();
    }
    loaded.Recount();
    // The stored count must agree with the bits, else the bits are not what was written.
    if (loaded.setCount_ != setCount) zdb::ThrowBadStreamItem(stream, 4, kReadCode);
    *this = std::move(loaded);
}
