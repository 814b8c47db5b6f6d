#pragma once
// The seven kinds of table lock, which of them two different connection slots may hold on one
// table at the same time, and the waits their callers use.
//
//   held \ other  0 1 2 3 4 5 6      0 open, 1 read, 2 edit, 3 transaction edit,
//        0        1 1 1 1 1 1 0      4 commit write, 5 record, 6 exclusive
//        1        1 1 1 1 0 1 0
//        2        1 1 1 0 1 1 0
//        3        1 1 0 0 0 1 0
//        4        1 0 1 0 0 1 0
//        5        1 1 1 1 1 1 0
//        6        0 0 0 0 0 0 0
#include <cstdint>

enum TZDBTableLockKind : uint8_t {
    tlkOpenLock = 0,
    tlkReadLock = 1,
    tlkEditLock = 2,
    tlkTransactionEditLock = 3,
    tlkCommitWriteLock = 4,
    tlkRecordLock = 5,
    tlkExclusiveLock = 6,
};

inline constexpr int ZDBTableLockKindCount = 7;

// Whether two different slots may hold kinds a and b on one table at the same time.
bool ZDBTableLocksCompatible(uint8_t a, uint8_t b);
// Whether holding `a` makes a request for `b` free: every kind compatible with a is also
// compatible with b.
bool ZDBTableLockCovers(uint8_t a, uint8_t b);

// How long a caller keeps asking for a lock: `Tries` attempts about `WaitMs` apart.
struct TZDBTableLockWait {
    uint32_t WaitMs;
    uint32_t Tries;
};

// The waits of the callers of each kind (the transaction edit lock is asked for once, by the
// data-modification statements).
TZDBTableLockWait ZDBTableLockWait(uint8_t kind);
