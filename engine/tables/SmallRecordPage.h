#pragma once
// TZDBSmallRecordPage: a view of one record page's data area (the page without its header): a
// slot bitmap of ceil(RecordsPerPage / 8) bytes (bit i mod 8 of byte i div 8 set = slot i holds
// a record), then RecordsPerPage slots of RecordSize bytes each. Free slots keep whatever bytes
// they held.
//
// The view owns nothing: the caller holds the page (and marks it dirty after a change). The
// layout is checked against the data size when the view is made, so that no slot can reach
// past the page.
#include <cstdint>

class TZDBSmallRecordPage {
public:
    // "Invalid number of records on page" (20140) when the slots do not fit `dataSize`.
    TZDBSmallRecordPage(uint8_t* data, int32_t dataSize, int32_t recordsPerPage,
                        int32_t recordSize);

    // A view for reading only (the bytes may be a read-only mapping of the file): being const,
    // it offers no member that writes.
    static const TZDBSmallRecordPage ReadOnly(const uint8_t* data, int32_t dataSize,
                                              int32_t recordsPerPage, int32_t recordSize) {
        return TZDBSmallRecordPage(const_cast<uint8_t*>(data), dataSize, recordsPerPage,
                                   recordSize);
    }

    // Slots a page of `dataSize` data bytes has for records of `recordSize` bytes: one bit per
    // slot and one spare byte must fit beside them. 0 when not even one record fits.
    static int32_t RecordsPerPage(int32_t dataSize, int32_t recordSize);
    static int32_t BitmapSize(int32_t recordsPerPage) { return (recordsPerPage + 7) / 8; }

    bool IsUsed(int32_t slot) const;
    // -1 when every slot is used.
    int32_t FirstFreeSlot() const;
    int32_t UsedCount() const;
    // Puts the record into the first free slot and returns the slot: "Cannot add record to
    // page. Page is full" (20141).
    int32_t AddRecord(const uint8_t* record);
    // False when the slot holds no record.
    bool UpdateRecord(int32_t slot, const uint8_t* record);
    bool DeleteRecord(int32_t slot);
    // The slot's bytes; null when the slot holds no record.
    const uint8_t* Record(int32_t slot) const;

    // Used slots in slot order; -1 when there is none.
    int32_t FirstUsed() const;
    int32_t LastUsed() const;
    int32_t NextUsed(int32_t slot) const;
    int32_t PriorUsed(int32_t slot) const;
    // The used slot with n used slots before it (n from 0).
    int32_t NthUsed(int32_t n) const;
    // Used slots before the slot.
    int32_t UsedBefore(int32_t slot) const;

private:
    bool InRange(int32_t slot) const { return slot >= 0 && slot < recordsPerPage_; }
    void SetUsed(int32_t slot, bool used);
    uint8_t* Slot(int32_t slot) const;

    uint8_t* data_;
    int32_t recordsPerPage_;
    int32_t recordSize_;
    int32_t bitmapSize_;
};
