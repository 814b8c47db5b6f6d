#pragma once
// The outcome of a cursor's record operation (edit, post, cancel, delete): 0 for success or a
// negative code, each with its fixed text. Record conflicts are not raised by the cursor; the
// dataset turns a nonzero code into an error ("Zedra Engine Error # <code> <text>").
#include <cstdint>
#include <string>

enum TZDBCursorResult : int32_t {
    crOK = 0,
    crInsertError = -1,
    crUpdateError = -2,
    crDeleteError = -3,
    crUpdateModified = -4,
    crDeleteModified = -5,
    crUpdateDeleted = -6,
    crDeleteDeleted = -7,
    // The text is the message of the error that stopped the operation (constraints, counters).
    crOtherError = -8,
    crUpdateTemporary = -9,
    crDeleteTemporary = -10,
    crCancelTemporary = -11,
    crRecordLocked = -12,
    crTableLocked = -13,
};

// The fixed text of a code; empty for 0, -8 and codes outside the list.
std::string ZDBCursorResultText(int32_t code);
