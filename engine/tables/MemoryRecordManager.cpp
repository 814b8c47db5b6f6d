/*
 * Keeps a memory table's records in fixed-size slots, allocated growthStep_ slots per chunk, and
 * finds a record by its slot number, carried in a record ID's PageNo. The bitmap deleted_ marks
 * every unused slot with a set bit, including slots never filled, while lowest_ and highest_ bound
 * the used ones. Scans and counts therefore work through 64 slots per word with bit operations.
 * Inserts always append after highest_, so a freed slot is not reused until DeleteAll. dense_
 * stays true until the first Delete, and while it holds a record's number is its slot + 1.
 */
#include "engine/tables/MemoryRecordManager.h"

#include "engine/base/ZDBException.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

TZDBMemoryRecordManager::TZDBMemoryRecordManager(int32_t recordSize, int32_t growthStep)
    : TZDBBaseRecordManager(recordSize), growthStep_(growthStep > 0 ? growthStep : 1) {
    if (recordSize <= 0) throw EZDBException(10011, "Invalid record size = %d", {recordSize});
}

uint8_t* TZDBMemoryRecordManager::SlotData(int32_t slot) const {
    // With growthStep_ 100, slot 250 lies in chunk 2 at record offset 50.
    return chunks_[static_cast<size_t>(slot / growthStep_)]->Data() +
           static_cast<size_t>(slot % growthStep_) * static_cast<size_t>(MemoryRecordSize);
}

const uint8_t* TZDBMemoryRecordManager::Record(int32_t slot) const {
    return SlotData(slot);
}

bool TZDBMemoryRecordManager::Used(int32_t slot) const {
    // The range test also keeps a negative or out-of-range slot from indexing deleted_.
    return RecordCount > 0 && slot >= lowest_ && slot <= highest_ &&
           ((deleted_[static_cast<size_t>(slot) / 64] >> (slot % 64)) & 1) == 0;
}

void TZDBMemoryRecordManager::SetDeleted(int32_t slot, bool deleted) {
    const uint64_t bit = uint64_t{1} << (slot % 64);
    uint64_t& word = deleted_[static_cast<size_t>(slot) / 64];
    word = deleted ? word | bit : word & ~bit;
}

bool TZDBMemoryRecordManager::Grow() {
    const int64_t bytes = int64_t{growthStep_} * MemoryRecordSize;
    // Both the chunk size and the total slot count must fit int32_t; an allocation failure raised
    // as EZDBException also returns false, leaving the manager unchanged.
    if (bytes > std::numeric_limits<int32_t>::max() ||
        int64_t{capacity_} + growthStep_ > std::numeric_limits<int32_t>::max())
        return false;
    try {
        chunks_.push_back(std::make_unique<TZDBMemoryBuffer>(static_cast<int32_t>(bytes)));
    } catch (const EZDBException&) {
        return false;
    }
    capacity_ += growthStep_;
    // New slots count as unused.
    deleted_.resize((static_cast<size_t>(capacity_) + 63) / 64, ~uint64_t{0});
    return true;
}

void TZDBMemoryRecordManager::DeleteAll(int32_t) {
    chunks_.clear();
    deleted_.clear();
    RecordCount = 0;
    capacity_ = lowest_ = highest_ = 0;
    dense_ = true;
}

bool TZDBMemoryRecordManager::Insert(int32_t, const uint8_t* record, TZDBRecordID& id) {
    if (RecordCount > 0 && highest_ == std::numeric_limits<int32_t>::max()) return false;
    // An empty table starts again at slot 0, which keeps dense_ true after DeleteAll or after
    // UndoInsert has removed every record.
    const int32_t slot = RecordCount == 0 ? 0 : highest_ + 1;
    if (slot >= capacity_ && !Grow()) return false;
    std::memcpy(SlotData(slot), record, static_cast<size_t>(MemoryRecordSize));
    SetDeleted(slot, false);
    if (RecordCount == 0) lowest_ = slot;
    highest_ = slot;
    ++RecordCount;
    ++ChangeCounter;
    id = IDOf(slot);
    return true;
}

void TZDBMemoryRecordManager::UndoInsert(const TZDBRecordID& id) {
    const int32_t slot = id.PageNo;
    // Only the highest slot can be undone; removing the top leaves the slots below contiguous, so
    // dense_ is not cleared.
    if (!Used(slot) || slot != highest_) return;
    SetDeleted(slot, true);
    --RecordCount;
    ++ChangeCounter;
    if (RecordCount == 0) {
        lowest_ = highest_ = 0;
        return;
    }
    highest_ = PriorUsed(slot);
}

bool TZDBMemoryRecordManager::Update(int32_t, const TZDBRecordID& id, const uint8_t* record) {
    const int32_t slot = id.PageNo;
    // A deleted slot stays deleted: writing it would bring nothing back but stale bytes.
    if (!Used(slot)) return false;
    std::memcpy(SlotData(slot), record, static_cast<size_t>(MemoryRecordSize));
    ++ChangeCounter;
    return true;
}

bool TZDBMemoryRecordManager::Delete(int32_t, const TZDBRecordID& id) {
    const int32_t slot = id.PageNo;
    if (!Used(slot)) return false;
    SetDeleted(slot, true);
    --RecordCount;
    // From here on, record numbers must be counted from the bitmap.
    dense_ = false;
    ++ChangeCounter;
    if (RecordCount == 0) {
        lowest_ = highest_ = 0;
    } else {
        if (slot == lowest_) lowest_ = NextUsed(slot);
        if (slot == highest_) highest_ = PriorUsed(slot);
    }
    return true;
}

int32_t TZDBMemoryRecordManager::NextUsed(int32_t slot) const {
    if (RecordCount == 0) return -1;
    int32_t from = std::max(slot + 1, lowest_);
    while (from <= highest_) {
        const size_t w = static_cast<size_t>(from) / 64;
        // Used slots are the clear bits; those below `from` in this word are masked off.
        const uint64_t used = ~deleted_[w] & (~uint64_t{0} << (from % 64));
        if (used != 0) {
            const int32_t found = static_cast<int32_t>(w * 64) + std::countr_zero(used);
            return found <= highest_ ? found : -1;
        }
        from = static_cast<int32_t>((w + 1) * 64);
    }
    return -1;
}

int32_t TZDBMemoryRecordManager::PriorUsed(int32_t slot) const {
    if (RecordCount == 0) return -1;
    int32_t from = std::min(slot - 1, highest_);
    while (from >= lowest_) {
        const size_t w = static_cast<size_t>(from) / 64;
        const int shift = 63 - from % 64;
        // The shift keeps bits 0 to from % 64; for from 70 it is 57, keeping bits 0 to 6 of word
        // 1, and the highest of these that is set gives the answer.
        const uint64_t used = (~deleted_[w] << shift) >> shift;
        if (used != 0) {
            const int32_t found = static_cast<int32_t>(w * 64) + 63 - std::countl_zero(used);
            return found >= lowest_ ? found : -1;
        }
        from = static_cast<int32_t>(w * 64) - 1;
    }
    return -1;
}

void TZDBMemoryRecordManager::GetRecord(int32_t, TZDBGetRecordRequest& request) {
    if (RecordCount == 0) {
        request.Result = grrEOF;
        return;
    }
    int32_t slot = -1;
    if (request.BeforeFirst) {
        // From before the first record only grmNext moves, to lowest_; grmPrior reports BOF and
        // other modes NotFound. After the last record the same holds in mirror, with grmPrior
        // moving to highest_.
        if (request.Mode != grmNext) {
            request.Result = request.Mode == grmPrior ? grrBOF : grrNotFound;
            return;
        }
        slot = lowest_;
    } else if (request.AfterLast) {
        if (request.Mode != grmPrior) {
            request.Result = request.Mode == grmNext ? grrEOF : grrNotFound;
            return;
        }
        slot = highest_;
    } else {
        const int32_t current = request.RecordID.PageNo;
        switch (request.Mode) {
        // The current slot need not be used, since NextUsed and PriorUsed start from any slot, so
        // a cursor on a deleted record still moves on.
        case grmNext:
            slot = NextUsed(current);
            if (slot < 0) {
                request.Result = grrEOF;
                return;
            }
            break;
        case grmPrior:
            slot = PriorUsed(current);
            if (slot < 0) {
                request.Result = grrBOF;
                return;
            }
            break;
        default:
            if (!Used(current)) {
                request.Result = grrNotFound;
                return;
            }
            slot = current;
        }
    }
    if (request.Buffer != nullptr)
        std::memcpy(request.Buffer, SlotData(slot), static_cast<size_t>(MemoryRecordSize));
    request.RecordID = IDOf(slot);
    request.BeforeFirst = false;
    request.AfterLast = false;
    request.Result = grrFound;
}

int64_t TZDBMemoryRecordManager::ApproximatePosition(int32_t, const TZDBRecordID& id) {
    const int32_t slot = id.PageNo;
    if (RecordCount == 0 || slot < lowest_ || slot > highest_) return -1;
    if (highest_ == lowest_) return 1;
    const double share = double(slot - lowest_) / double(highest_ - lowest_);
    // Interpolates linearly between lowest_ and highest_. With lowest_ 0, highest_ 10, slot 5 and
    // 6 records: 1 + llround(0.5 × 5) = 4.
    return 1 + std::llround(share * double(RecordCount - 1));
}

int64_t TZDBMemoryRecordManager::UsedBelow(int32_t slot) const {
    int64_t used = 0;
    const size_t words = static_cast<size_t>(slot) / 64;
    for (size_t w = 0; w < words; ++w)
        used += std::popcount(~deleted_[w]);
    if (slot % 64 != 0)
        used += std::popcount(~deleted_[words] & ((uint64_t{1} << (slot % 64)) - 1));
    return used;
}

int64_t TZDBMemoryRecordManager::RecNoOf(int32_t slot) const {
    if (!Used(slot)) return -1;
    if (dense_) return int64_t{slot} + 1;
    // Slots below the lowest used one are all deleted, so counting from 0 is right.
    return UsedBelow(slot) + 1;
}

int32_t TZDBMemoryRecordManager::SlotAtRecNo(int64_t recNo) const {
    if (recNo < 1 || recNo > RecordCount) return -1;
    // Whole words are skipped by their count of used slots. Inside the right word, the lowest set
    // bit is cleared wanted − 1 times. With used bits 2, 5 and 9 and wanted 3, bits 2 and 5 go,
    // and countr_zero gives slot 9.
    if (dense_) return static_cast<int32_t>(recNo - 1);
    int64_t wanted = recNo;
    for (size_t w = static_cast<size_t>(lowest_) / 64; w < deleted_.size(); ++w) {
        uint64_t used = ~deleted_[w];
        const int count = std::popcount(used);
        if (wanted > count) {
            wanted -= count;
            continue;
        }
        while (--wanted > 0)
            used &= used - 1;
        return static_cast<int32_t>(w * 64) + std::countr_zero(used);
    }
    return -1;
}
