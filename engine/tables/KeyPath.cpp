/*
 * Implements the path's level stack and the ways a path is compared and turned into a number. Push
 * and Pop grow and shrink the stack as a descent goes down and back up, and Contains catches a
 * page met twice. FractionalPosition reads the recorded counts to give a double. NumericPosition
 * encodes the positions as digits that SetNumericPosition decodes again, restoring positions only.
 */
#include "engine/tables/KeyPath.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/BTreeErrors.h"

void TZDBKeyPath::Push(int32_t pageNo, int32_t position, int32_t count) {
    // Past MaxLevels, items_ would be written beyond its end, so a path that deep is reported
    // through BTreeErrors::CircularLinks with the page and position being pushed.
    if (levels_ == MaxLevels) BTreeErrors::CircularLinks(pageNo, position);
    items_[static_cast<size_t>(levels_++)] = {pageNo, position, count};
}

void TZDBKeyPath::Pop() {
    if (levels_ > 0) --levels_;
}

bool TZDBKeyPath::Contains(int32_t pageNo) const {
    for (int32_t i = 0; i < levels_; ++i)
        if (Level(i).PageNo == pageNo) return true;
    return false;
}

int TZDBKeyPath::Compare(const TZDBKeyPath& other) const {
    // The first differing position decides the order; equal positions that reach different pages
    // mean the paths are not of one tree.
    if (levels_ != other.levels_) throw EZDBException("Invalid index key path", 20051);
    for (int32_t i = 0; i < levels_; ++i) {
        const TZDBKeyPathLevel& a = Level(i);
        const TZDBKeyPathLevel& b = other.Level(i);
        if (a.PageNo != b.PageNo) throw EZDBException("Invalid index key path", 20052);
        if (a.Position != b.Position) return a.Position < b.Position ? -1 : 1;
    }
    return 0;
}

double TZDBKeyPath::FractionalPosition() const {
    // pos0 / c0 + pos1 / (c0 c1) + ...: the same sum as the integer form, without overflow.
    double result = 0;
    double scale = 1;
    for (int32_t i = 0; i < levels_; ++i) {
        const TZDBKeyPathLevel& level = Level(i);
        // A level with no recorded count, as SetNumericPosition leaves them, ends the sum, because
        // scale would otherwise become 0.
        if (level.Count <= 0) break;
        scale *= level.Count;
        result += level.Position / scale;
    }
    return result;
}

namespace {

// base ^ exponent, or -1 when it does not fit 64 bits.
int64_t CheckedPower(int64_t base, int32_t exponent) {
    int64_t result = 1;
    for (int32_t i = 0; i < exponent; ++i)
        if (__builtin_mul_overflow(result, base, &result)) return -1;
    return result;
}

} // namespace

int64_t TZDBKeyPath::NumericPosition(int32_t entriesPerPage) const {
    int64_t result = 0;
    for (int32_t i = 0; i < levels_; ++i) {
        // Each level is one digit in base entriesPerPage + 1. With entriesPerPage 3 and positions
        // (1, 2): (1+1) × 4 + (2+1) × 1 = 11.
        const int64_t weight = CheckedPower(int64_t(entriesPerPage) + 1, levels_ - 1 - i);
        int64_t term;
        if (weight < 0 || __builtin_mul_overflow(int64_t(Level(i).Position) + 1, weight, &term) ||
            __builtin_add_overflow(result, term, &result))
            throw EZDBException("Invalid index key path", 20051);
    }
    return result;
}

bool TZDBKeyPath::SetNumericPosition(int64_t position, int32_t entriesPerPage, int32_t levels) {
    if (levels <= 0 || levels > MaxLevels || entriesPerPage <= 0) return false;
    const int64_t base = int64_t(entriesPerPage) + 1;
    levels_ = levels;
    // Digits come off the least significant end, deepest level first: 11 in base 4 gives digit 3
    // (position 2), then 2 (position 1), leaving 0, so the result is true. On false, levels_ and
    // some levels are already overwritten.
    for (int32_t i = levels - 1; i >= 0; --i) {
        const int64_t digit = position % base;
        if (digit == 0) return false; // every level adds position + 1 >= 1
        Level(i) = {-1, static_cast<int32_t>(digit - 1), 0};
        position /= base;
    }
    return position == 0;
}
