#pragma once
// TZDBGetRecordRequest: one request for a record, as cursors, record managers and index
// navigation exchange it: where to move from and in which order, and what was found.
#include "engine/tables/RecordIDOrder.h"

#include <cstdint>

enum TZDBGetRecordMode : uint8_t {
    grmCurrent = 0,
    grmNext = 1,
    grmPrior = 2,
};

enum TZDBGetRecordResult : int32_t {
    grrFound = 0,
    grrBOF = 1,      // moved before the first record
    grrEOF = 2,      // moved after the last record
    grrNotFound = 3, // the current record is gone
};

struct TZDBGetRecordRequest {
    TZDBGetRecordMode Mode = grmCurrent;
    int32_t IndexID = -1; // -1: physical order
    TZDBRecordID RecordID;
    uint8_t* Buffer = nullptr; // a memory record to fill; null when only the position is wanted
    bool BeforeFirst = false;
    bool AfterLast = false;
    int32_t Result = grrNotFound;
};
