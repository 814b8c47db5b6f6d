#pragma once
// A range coder for frequency-based models: 32-bit range, 64-bit low with carry propagation.
//
// The encoder writes bytes into a vector; the decoder reads a buffer and pretends that zero
// bytes follow its end, so a truncated or damaged input decodes to wrong symbols (caught by the
// caller's checks) instead of reading out of bounds. Totals must stay within 1..65536 so that
// every symbol keeps at least 256 units of the range.
#include <cstddef>
#include <cstdint>
#include <vector>

class TZDBRangeEncoder {
public:
    explicit TZDBRangeEncoder(std::vector<uint8_t>& output) : output_(output) {}

    // Narrows the range to [cumFreq, cumFreq + freq) of totFreq.
    void Encode(uint32_t cumFreq, uint32_t freq, uint32_t totFreq);
    // Writes the shortest tail that still identifies the final range.
    void Finish();

private:
    void ShiftLow();

    std::vector<uint8_t>& output_;
    uint64_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFF;
    uint8_t cache_ = 0;
    uint64_t pending_ = 1; // bytes held back in case a carry reaches them (cache_ included)
    bool started_ = false; // the byte above the first 32 bits is always 0 and is not written
};

class TZDBRangeDecoder {
public:
    TZDBRangeDecoder(const uint8_t* input, size_t size);

    // The cumulative frequency the code stands at, always below totFreq.
    uint32_t GetFreq(uint32_t totFreq);
    // Consumes the symbol [cumFreq, cumFreq + freq) after GetFreq with the same total.
    void Decode(uint32_t cumFreq, uint32_t freq);
    // How many bytes were taken from beyond the end of the input.
    size_t Overrun() const { return overrun_; }

private:
    uint8_t Next();

    const uint8_t* input_;
    size_t size_;
    size_t at_ = 0;
    size_t overrun_ = 0;
    uint32_t range_ = 0xFFFFFFFF;
    uint32_t code_ = 0;
};
