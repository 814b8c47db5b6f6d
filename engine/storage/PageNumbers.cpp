/*
 * Keeps a bit per page number and a lowest-free hint that Take, Release and LoadFromStream move,
 * so NextFree scans only from the hint onwards.
 */
#include "engine/storage/PageNumbers.h"

#include "engine/base/ZDBException.h"

#include <limits>

int32_t TZDBPageNumbers::NextFree() {
    // With every number in use the scan stops at Count(), which is a new number: bits 0..2 set
    // gives 3.
    while (lowestFree_ < bits_.Count() && bits_.GetBit(lowestFree_))
        ++lowestFree_;
    if (lowestFree_ == std::numeric_limits<int32_t>::max())
        throw EZDBException("Integer overflow", 30449);
    return lowestFree_;
}

bool TZDBPageNumbers::Take(int32_t pageNo) {
    if (pageNo < 0)
        throw EZDBException(10394, "Invalid bit no = %d, number of bits = %d",
                            {pageNo, bits_.Count()});
    if (pageNo >= bits_.Count()) bits_.Resize(pageNo + 1);
    if (bits_.GetBit(pageNo)) return false;
    bits_.SetBit(pageNo, true);
    // This moves the hint by one only; NextFree later scans past any further set bits.
    if (pageNo == lowestFree_) ++lowestFree_;
    return true;
}

bool TZDBPageNumbers::Release(int32_t pageNo) {
    if (!InUse(pageNo)) return false;
    bits_.SetBit(pageNo, false);
    if (pageNo < lowestFree_) lowestFree_ = pageNo;
    return true;
}

bool TZDBPageNumbers::InUse(int32_t pageNo) const {
    return pageNo >= 0 && pageNo < bits_.Count() && bits_.GetBit(pageNo);
}

int32_t TZDBPageNumbers::Highest() const {
    return bits_.PriorSetBit(bits_.Count());
}

void TZDBPageNumbers::LoadFromStream(TStream& stream) {
    bits_.LoadFromStream(stream);
    // The loaded bits say nothing about the old hint, so it restarts at 0.
    lowestFree_ = 0;
}
