#pragma once
// System error numbers (errno values) and their texts, as file and lock errors report them.
#include <string>

// The system's text for an error number.
std::string OSErrorText(int error);

// Errors after which a handle may be unusable (a closed descriptor, a failed device or a broken
// network file system) rather than the operation merely refused; such a failure is worth a
// reconnect before it is reported.
bool OSIsLostConnectionError(int error);
