#pragma once
// TZDBMemoryRecordManager: the records of a memory table, kept in memory-record form in slots
// numbered from 0. A record is known by (slot, 0); slots are never reused while the table holds
// records, so an identifier stays valid until its record is deleted.
//
// Contract:
// - Slots are stored in chunks of GrowthStep records each (engine memory blocks): growing adds
//   a chunk and never moves the records already stored.
// - A deletion bitmap holds one bit per slot; a set bit marks a deleted or unused slot. Slots
//   above the highest used one are never read or counted, whatever their bits say.
// - While no record was ever deleted (Dense), slot n holds the (n + 1)-th record, so RecNo is
//   direct; afterwards it is a count of the used slots below.
// - The manager takes no lock: the table data's callers hold the database data's lock.
#include "engine/base/ZDBMemoryManager.h"
#include "engine/tables/BaseRecordManager.h"

#include <cstdint>
#include <memory>
#include <vector>

class TZDBMemoryRecordManager : public TZDBBaseRecordManager {
public:
    // "Invalid record size = 0" (10011) for recordSize 0.
    TZDBMemoryRecordManager(int32_t recordSize, int32_t growthStep);

    // Slots 0-6. Insert returns false when the record cannot be stored (memory refused, or no
    // slot number left); Update and Delete refuse a slot that holds no record.
    void DeleteAll(int32_t session) override;
    bool Insert(int32_t session, const uint8_t* record, TZDBRecordID& id) override;
    bool Update(int32_t session, const TZDBRecordID& id, const uint8_t* record) override;
    bool Delete(int32_t session, const TZDBRecordID& id) override;
    void GetRecord(int32_t session, TZDBGetRecordRequest& request) override;
    // 1 for the lowest slot up to the record count for the highest, interpolated between; -1
    // for an empty table or a slot outside the used range.
    int64_t ApproximatePosition(int32_t session, const TZDBRecordID& id) override;

    // Takes back the record the last Insert stored (an insert whose index upkeep failed), as if
    // it had never been stored: the slot range, the count and the dense flag are restored.
    void UndoInsert(const TZDBRecordID& id);

    // 1-based position of a used slot in slot order; -1 for a slot that holds no record.
    int64_t RecNoOf(int32_t slot) const;
    // The slot of the recNo-th record (1-based); -1 beyond the record count.
    int32_t SlotAtRecNo(int64_t recNo) const;
    // The record stored in a used slot (no check: the caller knows it is used).
    const uint8_t* Record(int32_t slot) const;
    bool Used(int32_t slot) const;

    static TZDBRecordID IDOf(int32_t slot) { return {slot, 0}; }
    int32_t LowestSlot() const { return lowest_; }
    int32_t HighestSlot() const { return highest_; }
    int32_t Capacity() const { return capacity_; }
    bool Dense() const { return dense_; }

private:
    uint8_t* SlotData(int32_t slot) const;
    void SetDeleted(int32_t slot, bool deleted);
    // Adds a chunk of GrowthStep slots; false when memory refuses it.
    bool Grow();
    // The next (prior) used slot after (before) a slot, within the used range; -1 when none.
    int32_t NextUsed(int32_t slot) const;
    int32_t PriorUsed(int32_t slot) const;
    // Used slots in [0, slot).
    int64_t UsedBelow(int32_t slot) const;

    int32_t growthStep_;
    int32_t capacity_ = 0;
    int32_t lowest_ = 0;
    int32_t highest_ = 0;
    bool dense_ = true;
    std::vector<std::unique_ptr<TZDBMemoryBuffer>> chunks_;
    // Bit s % 64 of word s / 64 set: slot s is deleted or unused.
    std::vector<uint64_t> deleted_;
};
