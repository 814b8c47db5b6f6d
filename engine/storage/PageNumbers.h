#pragma once
// TZDBPageNumbers: which page numbers of a page manager without a file header are in use (the
// memory and temporary page managers): a bit per number handed out so far, numbers handed out
// lowest free first, so a freed number is used again before a new one is made.
//
// Contract:
// - Count() numbers were handed out at some time (0 .. Count() - 1); InUseCount() of them are in
//   use now; a number below the lowest free one is in use.
// - Take marks a given number (a manager told which number to use); Allocate picks one.
#include "engine/storage/BitsArray.h"

#include <cstdint>

class TStream;

class TZDBPageNumbers {
public:
    // The lowest free number, now in use.
    int32_t Allocate() {
        const int32_t pageNo = NextFree();
        Take(pageNo);
        return pageNo;
    }
    // The number Allocate would hand out.
    int32_t NextFree();
    // Marks the number in use (growing the numbers to it); false when it was in use already.
    bool Take(int32_t pageNo);
    // Frees the number; false when it was not in use.
    bool Release(int32_t pageNo);
    bool InUse(int32_t pageNo) const;
    // At least `count` numbers, the new ones free.
    void Reserve(int32_t count) {
        if (count > bits_.Count()) bits_.Resize(count);
    }

    int32_t Count() const { return bits_.Count(); }
    int32_t InUseCount() const { return bits_.SetCount(); }
    // The highest number in use; -1 when none is.
    int32_t Highest() const;

    // The bits in their stream form (TZDBBitsArray); loading replaces the numbers.
    void SaveToStream(TStream& stream) const { bits_.SaveToStream(stream); }
    void LoadFromStream(TStream& stream);

private:
    TZDBBitsArray bits_;
    int32_t lowestFree_ = 0;
};
