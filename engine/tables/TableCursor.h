#pragma once
// TZDBTableCursor: the part of a cursor the table layer reads and moves: the session, the
// current record buffer and position, the index it navigates by, and its options. The engine
// cursor above owns one and hands it to every table data operation.
#include "engine/tables/IndexPositionCache.h"
#include "engine/tables/RecordBitmap.h"
#include "engine/tables/RecordIDOrder.h"
#include "engine/tables/ScanRange.h"
#include "engine/tables/ScanSearchConditionArray.h"

#include <cstdint>
#include <functional>

class IZDBScanExpression;
class IZDBTableSession;

struct TZDBTableCursor {
    IZDBTableSession* Session = nullptr;
    // The memory record the operations read from and fill.
    uint8_t* Buffer = nullptr;
    TZDBRecordID RecordID;
    bool BeforeFirst = true;
    bool AfterLast = false;
    // The index the cursor navigates by; -1 for physical order.
    int32_t IndexID = -1;
    TZDBIndexPositionCache PositionCache;
    bool Exclusive = false;
    // The session's connection slot, under which table and record locks of a shared database
    // are taken.
    int32_t ConnectionSlot = -1;
    // Keep temporary work data (temporary index pages, BLOB work streams) out of files.
    bool NoTemporaryFiles = false;
    // Changes are committed by the batch's end instead of after each record.
    bool ImplicitBatch = false;
    // The cursor's record filter: records it rejects are skipped when moving. None: all pass.
    std::function<bool(const uint8_t* record)> Filter;
    // The other restrictions a scan applies (TZDBScanRunner): the filter expression and the SQL
    // condition (owned by the cursor above), a range on the cursor's index, and index
    // conditions given by the caller.
    IZDBScanExpression* FilterExpression = nullptr;
    IZDBScanExpression* Condition = nullptr;
    TZDBScanRange Range;
    TZDBScanSearchConditionArray SearchConditions;
    // The records that pass the restrictions, for RecNo and the record count. Changing Filter,
    // an expression, the range or the conditions must invalidate it.
    TZDBRecordBitmap Bitmap;
};
