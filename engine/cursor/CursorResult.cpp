/*
 * Turns a cursor result code into its fixed message by looking up the negated code in a table
 * whose empty slots cover 0 and -8.
 */
#include "engine/cursor/CursorResult.h"

#include <array>

std::string ZDBCursorResultText(int32_t code) {
    // Indexed by -code; -8 carries its own text.
    static constexpr std::array<const char*, 14> texts = {
        "",
        "Error adding record",
        "Error updating record",
        "Error deleting record",
        "Error updating record - record was modified by other process",
        "Error deleting record - record was modified by other process",
        "Error updating record - record was deleted by other process",
        "Error deleting record - record was deleted by other process",
        "",
        "Cannot update record in temporary mode",
        "Cannot delete record in temporary mode",
        "Cannot cancel operation in temporary mode",
        "Record is locked",
        "Table is locked",
    };
    // Positive codes and codes below -13 give an empty string; for example -4 reads slot 4, while
    // -14 fails the size check.
    if (code > 0 || -code >= static_cast<int32_t>(texts.size())) return {};
    return texts[-code];
}
