#pragma once
// TZDBSessionRegistration: what an engine session hands its database data when it connects,
// and what it gets back.
#include <cstdint>

struct TZDBSessionRegistration {
    // In: the mode asked for. Out (first session of the database): the mode in force.
    bool MultiUser = false;
    bool Exclusive = false;
    // Out: the file was not closed correctly, or is of an older format.
    bool RepairNeeded = false;
    // Out: the connection slot, and the session id within the database.
    int32_t ConnectionSlot = -1;
    int32_t SessionID = -1;
};
