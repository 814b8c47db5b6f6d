/*
 * Converts records between the stored and the memory layout using a list of copy blocks built once
 * in the constructor. Each block pairs an offset in each form, starting with the null bitmap at
 * offset 0 in both forms. Each conversion clears the target record only when the blocks leave some
 * of its bytes uncovered, then copies every block. A default-constructed converter has no blocks,
 * so it copies nothing.
 */
#include "engine/tables/RecordConverter.h"

#include "engine/tables/FieldDefs.h"

#include <cstring>

TZDBRecordConverter::TZDBRecordConverter(const TZDBFieldDefs& fields)
    : storedSize_(fields.RecordSize()), memorySize_(fields.MemoryRecordSize()) {
    const int32_t bitmap = fields.NullBitmapSize();
    AddBlock(0, 0, bitmap);
    int64_t storedCovered = bitmap;
    int64_t memoryCovered = bitmap;
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const TZDBFieldDef& field = fields.GetFieldDef(i);
        // DataSize is used for both forms, so the extra bytes of a wider memory slot stay
        // uncovered and make memoryGaps_ true.
        AddBlock(field.Offset, field.MemoryOffset, field.DataSize);
        storedCovered += field.DataSize;
        memoryCovered += field.DataSize;
    }
    // Offsets are laid out without overlaps, so the covered byte counts tell whether any byte
    // of a form is left out.
    storedGaps_ = storedCovered != storedSize_;
    memoryGaps_ = memoryCovered != memorySize_;
}

void TZDBRecordConverter::AddBlock(int32_t stored, int32_t memory, int32_t size) {
    // A zero-size bitmap or field adds no block.
    if (size <= 0) return;
    if (!blocks_.empty()) {
        TBlock& last = blocks_.back();
        // A block that continues the last one in both forms extends it: {0,0,2} followed by a
        // field at stored 2 and memory 2 with size 4 becomes {0,0,6}, while a field at stored 6
        // and memory 10 starts a new block.
        if (last.Stored + last.Size == stored && last.Memory + last.Size == memory) {
            last.Size += size;
            return;
        }
    }
    blocks_.push_back({stored, memory, size});
}

void TZDBRecordConverter::StoredToMemory(const uint8_t* stored, uint8_t* memory) const {
    // Without gaps the blocks overwrite every memory byte, so the clearing is skipped.
    if (memoryGaps_) std::memset(memory, 0, static_cast<size_t>(memorySize_));
    for (const TBlock& block : blocks_)
        std::memcpy(memory + block.Memory, stored + block.Stored, static_cast<size_t>(block.Size));
}

void TZDBRecordConverter::MemoryToStored(const uint8_t* memory, uint8_t* stored) const {
    if (storedGaps_) std::memset(stored, 0, static_cast<size_t>(storedSize_));
    for (const TBlock& block : blocks_)
        std::memcpy(stored + block.Stored, memory + block.Memory, static_cast<size_t>(block.Size));
}
