#include "engine/storage/RangeCoder.h"

namespace {
constexpr uint32_t Top = 1u << 24;
}

void TZDBRangeEncoder::Encode(uint32_t cumFreq, uint32_t freq, uint32_t totFreq) {
    range_ /= totFreq;
    low_ += static_cast<uint64_t>(cumFreq) * range_;
    range_ *= freq;
    while (range_ < Top) {
        range_ <<= 8;
        ShiftLow();
    }
}

// Bytes are held back while they are 0xFF, because a later carry would turn them into 0x00 and
// raise the byte before them.
void TZDBRangeEncoder::ShiftLow() {
    if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
        const auto carry = static_cast<uint8_t>(low_ >> 32);
        uint8_t byte = cache_;
        for (; pending_ != 0; --pending_) {
            if (started_) output_.push_back(static_cast<uint8_t>(byte + carry));
            started_ = true;
            byte = 0xFF;
        }
        cache_ = static_cast<uint8_t>(low_ >> 24);
    }
    ++pending_;
    low_ = (low_ & 0x00FFFFFFu) << 8;
}

void TZDBRangeEncoder::Finish() {
    // Any value in [low, low + range) decodes the same; the one with the most trailing zero
    // bits lets the zero bytes the decoder assumes past the end stand for the tail.
    const uint64_t high = low_ + range_;
    for (int bits = 32; bits >= 0; --bits) {
        const uint64_t step = uint64_t{1} << bits;
        const uint64_t value = (low_ + step - 1) & ~(step - 1);
        if (value < high) {
            low_ = value;
            break;
        }
    }
    const size_t before = output_.size();
    for (int i = 0; i < 5; ++i)
        ShiftLow();
    while (output_.size() > before && output_.back() == 0)
        output_.pop_back();
}

TZDBRangeDecoder::TZDBRangeDecoder(const uint8_t* input, size_t size) : input_(input), size_(size) {
    for (int i = 0; i < 4; ++i)
        code_ = (code_ << 8) | Next();
}

uint8_t TZDBRangeDecoder::Next() {
    if (at_ < size_) return input_[at_++];
    ++overrun_;
    return 0;
}

uint32_t TZDBRangeDecoder::GetFreq(uint32_t totFreq) {
    range_ /= totFreq;
    const uint32_t value = code_ / range_;
    return value < totFreq ? value : totFreq - 1;
}

void TZDBRangeDecoder::Decode(uint32_t cumFreq, uint32_t freq) {
    code_ -= cumFreq * range_;
    range_ *= freq;
    while (range_ < Top) {
        code_ = (code_ << 8) | Next();
        range_ <<= 8;
    }
}
