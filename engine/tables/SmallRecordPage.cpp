/*
 * Manages fixed-size record slots on one page through a leading bitmap in which a set bit marks a
 * slot in use. Adding, updating, deleting and walking all consult that bitmap, and freeing a slot
 * only clears its bit. Navigation skips wholly empty bitmap bytes, and counting uses popcount per
 * byte. The used slots are visited in slot order.
 */
#include "engine/tables/SmallRecordPage.h"

#include "engine/base/ZDBException.h"

#include <bit>
#include <cmath>
#include <cstring>

TZDBSmallRecordPage::TZDBSmallRecordPage(uint8_t* data, int32_t dataSize, int32_t recordsPerPage,
                                         int32_t recordSize)
    : data_(data), recordsPerPage_(recordsPerPage), recordSize_(recordSize),
      bitmapSize_(BitmapSize(recordsPerPage)) {
    // The check is done in 64 bits, so a large slot count times the record size cannot overflow
    // before the comparison.
    if (recordsPerPage <= 0 || recordSize <= 0 ||
        int64_t(bitmapSize_) + int64_t(recordsPerPage) * recordSize > dataSize)
        throw EZDBException("Invalid number of records on page", 20140);
}

int32_t TZDBSmallRecordPage::RecordsPerPage(int32_t dataSize, int32_t recordSize) {
    if (recordSize <= 0 || dataSize <= 1) return 0;
    // Each slot costs its bytes and one bitmap bit; the spare byte covers the bitmap's rounding.
    return static_cast<int32_t>(std::trunc((dataSize - 1) / (recordSize + 0.125)));
}

bool TZDBSmallRecordPage::IsUsed(int32_t slot) const {
    // Slots outside 0 to RecordsPerPage-1 read as unused, so Update, Delete and Record return
    // false or null for them.
    return InRange(slot) && (data_[slot / 8] >> (slot % 8) & 1) != 0;
}

void TZDBSmallRecordPage::SetUsed(int32_t slot, bool used) {
    // There is no range check here; both callers pass a slot already known to be in range.
    const auto bit = static_cast<uint8_t>(1u << (slot % 8));
    if (used)
        data_[slot / 8] |= bit;
    else
        data_[slot / 8] &= static_cast<uint8_t>(~bit);
}

uint8_t* TZDBSmallRecordPage::Slot(int32_t slot) const {
    return data_ + bitmapSize_ + static_cast<size_t>(slot) * static_cast<size_t>(recordSize_);
}

int32_t TZDBSmallRecordPage::FirstFreeSlot() const {
    for (int32_t byte = 0; byte < bitmapSize_; ++byte) {
        if (data_[byte] == 0xFF) continue;
        // This finds the first zero bit of the first byte that is not full, since countr_one
        // counts the set bits below it. Example: byte 1 holding 0x07 gives slot 8 + 3 = 11.
        const int32_t slot = byte * 8 + std::countr_one(data_[byte]);
        // A free bit past the last slot, among the padding bits of the final byte, means every
        // real slot is used.
        return slot < recordsPerPage_ ? slot : -1;
    }
    return -1;
}

int32_t TZDBSmallRecordPage::UsedCount() const {
    return UsedBefore(recordsPerPage_);
}

int32_t TZDBSmallRecordPage::AddRecord(const uint8_t* record) {
    const int32_t slot = FirstFreeSlot();
    if (slot < 0) throw EZDBException("Cannot add record to page. Page is full", 20141);
    std::memcpy(Slot(slot), record, static_cast<size_t>(recordSize_));
    SetUsed(slot, true);
    return slot;
}

bool TZDBSmallRecordPage::UpdateRecord(int32_t slot, const uint8_t* record) {
    if (!IsUsed(slot)) return false;
    std::memcpy(Slot(slot), record, static_cast<size_t>(recordSize_));
    return true;
}

bool TZDBSmallRecordPage::DeleteRecord(int32_t slot) {
    if (!IsUsed(slot)) return false;
    SetUsed(slot, false);
    return true;
}

const uint8_t* TZDBSmallRecordPage::Record(int32_t slot) const {
    return IsUsed(slot) ? Slot(slot) : nullptr;
}

int32_t TZDBSmallRecordPage::FirstUsed() const {
    return NextUsed(-1);
}

int32_t TZDBSmallRecordPage::LastUsed() const {
    return PriorUsed(recordsPerPage_);
}

int32_t TZDBSmallRecordPage::NextUsed(int32_t slot) const {
    // The walk begins after the given slot; any slot below -1 starts it from 0.
    for (int32_t i = slot < -1 ? 0 : slot + 1; i < recordsPerPage_; ++i) {
        // Whole empty bitmap bytes are skipped at once.
        if (i % 8 == 0 && data_[i / 8] == 0) {
            // Together with the loop's ++i, this moves on to the next byte's first slot.
            i += 7;
            continue;
        }
        if (IsUsed(i)) return i;
    }
    return -1;
}

int32_t TZDBSmallRecordPage::PriorUsed(int32_t slot) const {
    // A slot beyond the end starts the walk from the last slot, otherwise from the slot before it.
    // The backward walk tests each bit without skipping bytes.
    for (int32_t i = slot > recordsPerPage_ ? recordsPerPage_ - 1 : slot - 1; i >= 0; --i)
        if (IsUsed(i)) return i;
    return -1;
}

int32_t TZDBSmallRecordPage::NthUsed(int32_t n) const {
    // This is a linear walk in which n counts down once per used slot. A negative n, or one at or
    // past the used count, gives -1.
    for (int32_t i = FirstUsed(); i >= 0; i = NextUsed(i))
        if (n-- == 0) return i;
    return -1;
}

int32_t TZDBSmallRecordPage::UsedBefore(int32_t slot) const {
    // The slot is clamped so UsedCount can pass RecordsPerPage, and padding bits are never
    // counted.
    if (slot > recordsPerPage_) slot = recordsPerPage_;
    int32_t count = 0;
    const int32_t whole = slot / 8;
    for (int32_t byte = 0; byte < whole; ++byte)
        count += std::popcount(data_[byte]);
    for (int32_t i = whole * 8; i < slot; ++i)
        count += IsUsed(i) ? 1 : 0;
    return count;
}
