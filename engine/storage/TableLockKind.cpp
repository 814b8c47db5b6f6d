#include "engine/storage/TableLockKind.h"

namespace {

// Row a, bit b: kinds a and b may be held by two slots at once.
constexpr uint8_t Compatible[ZDBTableLockKindCount] = {
    0b0111111, // open: everything but exclusive
    0b0101111, // read: not commit write
    0b0110111, // edit: not transaction edit
    0b0100011, // transaction edit: open, read, record
    0b0100101, // commit write: open, edit, record
    0b0111111, // record: everything but exclusive
    0b0000000, // exclusive: nothing
};

bool ValidKind(uint8_t kind) {
    return kind < ZDBTableLockKindCount;
}

} // namespace

bool ZDBTableLocksCompatible(uint8_t a, uint8_t b) {
    return ValidKind(a) && ValidKind(b) && (Compatible[a] >> b & 1) != 0;
}

bool ZDBTableLockCovers(uint8_t a, uint8_t b) {
    return ValidKind(a) && ValidKind(b) && (Compatible[a] & ~Compatible[b]) == 0;
}

TZDBTableLockWait ZDBTableLockWait(uint8_t kind) {
    switch (kind) {
    case tlkOpenLock:
    case tlkExclusiveLock:
        return {100, 50};
    case tlkReadLock:
        return {40, 2250};
    case tlkEditLock:
    case tlkCommitWriteLock:
        return {100, 900};
    case tlkRecordLock:
        return {100, 15};
    default:
        return {0, 1};
    }
}
