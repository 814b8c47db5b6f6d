#pragma once
// The local cursor's scoped locks, shared by its files (tables, edits and locks, BLOBs,
// navigation): a table lock of a shared disk table, and the table data's lock for one record
// operation. Only the cursor's own files include this.
#include "engine/base/ZDBQuietly.h"
#include "engine/cursor/LocalCursor.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/TableData.h"

#include <cstdint>

// A table lock of a shared disk table held for one scope: released on every path unless it is
// handed on (Keep), and released at most once.
class TZDBLocalCursor::TLockHold {
public:
    TLockHold(TZDBDiskTableData* table, TZDBTableCursor& cursor, uint8_t kind)
        : table_(table), cursor_(cursor), kind_(kind) {}
    ~TLockHold() {
        ZDBQuietly([&] { Release(); });
    }
    TLockHold(const TLockHold&) = delete;
    TLockHold& operator=(const TLockHold&) = delete;

    void Held() { held_ = true; }
    void Keep() { held_ = false; }
    void Release() {
        if (!held_) return;
        held_ = false;
        table_->UnlockTable(cursor_, kind_);
    }

private:
    TZDBDiskTableData* table_;
    TZDBTableCursor& cursor_;
    uint8_t kind_;
    bool held_ = false;
};

// The table data's lock for one record operation.
class TZDBLocalCursor::TTableDataLock {
public:
    explicit TTableDataLock(TZDBTableData& table) : table_(table) { table_.Lock(); }
    ~TTableDataLock() { table_.Unlock(); }
    TTableDataLock(const TTableDataLock&) = delete;
    TTableDataLock& operator=(const TTableDataLock&) = delete;

private:
    TZDBTableData& table_;
};
