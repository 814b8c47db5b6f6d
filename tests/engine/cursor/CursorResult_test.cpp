/*
 * Checks that ZDBCursorResultText maps each cursor result code to its message, and that it gives
 * an empty string for crOK, crOtherError and codes outside the named set such as -14 and 1.
 */
#include "engine/cursor/CursorResult.h"

#include <gtest/gtest.h>

TEST(CursorResults, EachCodeHasItsText) {
    const std::pair<int32_t, const char*> cases[] = {
        {crOK, ""},
        {crInsertError, "Error adding record"},
        {crUpdateError, "Error updating record"},
        {crDeleteError, "Error deleting record"},
        {crUpdateModified, "Error updating record - record was modified by other process"},
        {crDeleteModified, "Error deleting record - record was modified by other process"},
        {crUpdateDeleted, "Error updating record - record was deleted by other process"},
        {crDeleteDeleted, "Error deleting record - record was deleted by other process"},
        {crOtherError, ""},
        {crUpdateTemporary, "Cannot update record in temporary mode"},
        {crDeleteTemporary, "Cannot delete record in temporary mode"},
        {crCancelTemporary, "Cannot cancel operation in temporary mode"},
        {crRecordLocked, "Record is locked"},
        {crTableLocked, "Table is locked"},
        {-14, ""},
        {1, ""},
    };
    // A mismatch prints the code after gtest's message, so the failing case is named.
    for (const auto& [code, text] : cases)
        EXPECT_EQ(ZDBCursorResultText(code), text) << code;
}
