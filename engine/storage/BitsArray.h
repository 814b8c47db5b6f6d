#pragma once
// TZDBBitsArray: a fixed number of bits with a running count of the set ones, so that record
// bitmaps answer "how many", "how many up to here" (rank) and "where is the n-th" (select)
// without a scan in the common all-set case. Bit i lives at bit i mod 8 of byte i div 8.
//
// Contract:
// - SetCount() always equals the number of set bits below Count().
// - Positions are 0-based; a position at or beyond Count() is an engine error, never a read
//   past the bytes.
// - The stream form is Count (32-bit), SetCount (32-bit), then ceil(Count/8) bytes; loading
//   checks the sizes against the stream and recounts, so a damaged form cannot lie.
#include <cstdint>
#include <vector>

class TStream;

class TZDBBitsArray {
public:
    int32_t Count() const { return count_; }
    int32_t SetCount() const { return setCount_; }
    bool AllSet() const { return setCount_ == count_; }

    // New bits are clear; shrinking drops the bits beyond and recounts; 0 frees the bytes.
    void Resize(int32_t count);
    // "Invalid bit no = %d, number of bits = %d" (10394).
    bool GetBit(int32_t position) const;
    // The same error with 10395.
    void SetBit(int32_t position, bool value);
    void SetAll();
    void ClearAll();
    // Set bits in 0..position (the position included).
    int32_t Rank(int32_t position) const;
    // The position of the n-th set bit, 0-based: n beyond the set bits raises code 10428.
    int32_t Select(int32_t n) const;
    // The first set bit after (before) the position; -1 when there is none. The position may
    // be -1 (NextSetBit) or Count() (PriorSetBit) to search from an end.
    int32_t NextSetBit(int32_t position) const;
    int32_t PriorSetBit(int32_t position) const;

    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

private:
    void CheckPosition(int32_t position, int32_t code) const;
    // Clears the bits of the last byte beyond count_, so counts by byte stay right.
    void ClearTail();
    void Recount();

    int32_t count_ = 0;
    int32_t setCount_ = 0;
    std::vector<uint8_t> bytes_;
};
