#pragma once
// The texts of the client components' errors, in one place as the class library keeps its
// resource strings. Component errors get the "Name: " prefix through DatabaseError.
#include <cstdint>

namespace ZDBClientConsts {

inline constexpr const char* SDatabaseNameMissing = "Database name missing";
inline constexpr const char* SDatabaseFileNotExists = "Database file '%s' does not exist";
inline constexpr const char* SDatabaseOpenError = "Database open error";
inline constexpr const char* SCannotCreateDatabase = "Cannot create database";
inline constexpr const char* SDuplicateDatabaseName = "Duplicate database name '%s'";
inline constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* SInTransaction = "Database already in transaction";
inline constexpr const char* SSessionNameMissing = "Session name missing";
inline constexpr const char* SDuplicateSessionName = "Duplicate session name '%s'";
inline constexpr const char* SSessionActive = "Cannot perform this operation on an active session";
inline constexpr const char* SAutoSessionExclusive =
    "Cannot modify SessionName while AutoSessionName is enabled";
inline constexpr const char* SAutoSessionExists =
    "Cannot enable AutoSessionName property with more than one session on a form or data-module";
inline constexpr const char* SAutoSessionActive =
    "Cannot add a session to the form or data-module while session '%s' has AutoSessionName "
    "enabled";
// Deleting a database file that exists but cannot be removed (the system's reason follows).
inline constexpr const char* SCannotDeleteDatabase = "Cannot delete database file '%s': %s";

// Engine errors (EZDBException) raised by the client components.
inline constexpr int32_t ZDBInvalidSessionName = 20002;
inline constexpr const char* SInvalidSessionName = "Invalid session name '%s'";
// Opening a database file needs the engine-side session; a process started without it (see
// TZDBEngine) refuses the open instead of pretending it succeeded.
inline constexpr int32_t ZDBEngineSessionNotAvailable = 20300;
inline constexpr const char* SEngineSessionNotAvailable =
    "Database engine session is not available for database file '%s'";
// Native code of the engine's "wrong password" error, which makes an open ask for a password.
inline constexpr int32_t ZDBInvalidPassword = 30445;

inline constexpr const char* SCurrentVersion = "5.11 ";

// Opening a file that needs repair (not closed correctly, or of an older format).
inline constexpr const char* SOldFormat =
    "Database file you are opening is of old format. It will be converted to the current Zedra "
    "Database format now. It is recommended to make a backup of the database before continuing.";
inline constexpr const char* SNeedRepair =
    "Database file was not correctly closed last time. Do you want to repair it?";
// Files stored in a format older than this are converted without asking.
inline constexpr double ZDBOldFormatBelow = 2.99;
inline constexpr int32_t ZDBCannotConvert = 20238;
inline constexpr const char* SCannotConvert =
    "Database '%s' cannot be converted to the new format. %s";
// Rebuilding a database file needs the table components, which this build does not have yet.
inline constexpr int32_t ZDBRepairNotAvailable = 20305;
inline constexpr const char* SRepairNotAvailable =
    "Database file '%s' cannot be repaired: database repair is not available";

} // namespace ZDBClientConsts
