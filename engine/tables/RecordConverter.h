#pragma once
// TZDBRecordConverter: the copy plan between a table's stored records (the form in record pages)
// and its memory records, made once from the field layout. Converting then costs a few block
// copies instead of a walk over the field definitions for every record read or written: fields
// that lie back to back in both forms are copied as one block (a table without BLOB fields is a
// single block), and only the bytes one form has beyond the other (the wider memory BLOB slots)
// are cleared.
//
// The plan is a snapshot: a table whose field layout changes needs a new converter.
#include <cstdint>
#include <vector>

class TZDBFieldDefs;

class TZDBRecordConverter {
public:
    TZDBRecordConverter() = default;
    explicit TZDBRecordConverter(const TZDBFieldDefs& fields);

    // The memory record from a stored one; memory bytes the stored record does not fill are 0.
    void StoredToMemory(const uint8_t* stored, uint8_t* memory) const;
    // The stored record from a memory one; stored bytes the memory record does not fill are 0.
    void MemoryToStored(const uint8_t* memory, uint8_t* stored) const;

    int32_t StoredSize() const { return storedSize_; }
    int32_t MemorySize() const { return memorySize_; }

private:
    // One block: `Size` bytes at `Stored` in the stored record and at `Memory` in the memory one.
    struct TBlock {
        int32_t Stored;
        int32_t Memory;
        int32_t Size;
    };
    void AddBlock(int32_t stored, int32_t memory, int32_t size);

    std::vector<TBlock> blocks_;
    int32_t storedSize_ = 0;
    int32_t memorySize_ = 0;
    // Whether the blocks leave bytes of that form uncovered (to be cleared first).
    bool memoryGaps_ = false;
    bool storedGaps_ = false;
};
