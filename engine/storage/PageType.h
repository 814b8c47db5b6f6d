#pragma once
// Page types stored in a page header's PageType field, their names for messages, and the type
// check every reader of a typed page makes.
#include <cstdint>
#include <string>

enum TZDBPageType : uint16_t {
    ptUnknown = 0,
    ptEmpty = 1,
    ptEAM = 2,
    ptPFS = 3,
    ptFileSystemDirectory = 4,
    ptActiveSessionList = 5,
    ptTableList = 6,
    ptTableLocks = 7,
    ptTableMetaData = 8,
    ptTableMostUpdated = 9,
    ptTableRecord = 10,
    ptTableBlob = 11,
    ptTableIndex = 12,
    // Passed as the expected type of a page request: any type is accepted.
    ptAny = 255,
};

// "Unknown Page" ... "TableIndex Page"; an id above 12 raises "Unknown Page Type: (%d)" (30382).
std::string PageTypeName(uint16_t pageType);

// Nothing when equal; otherwise "Wrong page type. Found '%s', but wanted: '%s'" with the caller's
// native code.
void CheckPageType(uint16_t found, uint16_t wanted, int32_t nativeCode);
