/*
 * Names page types for messages by indexing a table kept in enum order, and raises a wrong-type
 * error that names both types.
 */
#include "engine/storage/PageType.h"

#include "engine/base/ZDBException.h"

#include <array>

namespace {

constexpr std::array<const char*, 13> kPageTypeNames = {
    "Unknown Page",
    "Empty Page",
    "EAM Page",
    "PFS Page",
    "FileSystemDirectory Page",
    "ActiveSessionList Page",
    "TableList Page",
    "TableLocks Page",
    "TableMetaData Page",
    "TableMostUpdated Page",
    "TableRecord Page",
    "TableBlob Page",
    "TableIndex Page",
};

} // namespace

std::string PageTypeName(uint16_t pageType) {
    if (pageType >= kPageTypeNames.size())
        throw EZDBException(30382, "Unknown Page Type: (%d)", {pageType});
    return kPageTypeNames[pageType];
}

void CheckPageType(uint16_t found, uint16_t wanted, int32_t nativeCode) {
    if (found == wanted) return;
    // A type above 12, such as ptAny, makes PageTypeName raise 30382 here instead of this error.
    throw EZDBException(nativeCode, "Wrong page type. Found '%s', but wanted: '%s'",
                        {PageTypeName(found), PageTypeName(wanted)});
}
