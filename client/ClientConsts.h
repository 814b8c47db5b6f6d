#pragma once
// The texts and native codes of the client components' errors (connections, sessions, datasets,
// the table component), in one place as the class library keeps its resource strings. Component
// errors get the "Name: " prefix through DatabaseError; engine errors are EZDBException with their
// code. The dataset framework's own messages, which the components also raise, are those of
// platform/db/DBConsts.h.
#include "platform/db/DBConsts.h"

#include <cstdint>

namespace ZDBClientConsts {

// The framework's messages come along with the client's.
using namespace DBConsts;

inline constexpr const char* SDatabaseNameMissing = "Database name missing";
inline constexpr const char* SDatabaseFileNotExists = "Database file '%s' does not exist";
inline constexpr const char* SDatabaseOpenError = "Database open error";
inline constexpr const char* SCannotCreateDatabase = "Cannot create database";
inline constexpr const char* SDuplicateDatabaseName = "Duplicate database name '%s'";
inline constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* SAlreadyInTransaction = "Database already in transaction";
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

// The dataset and table components (EZDBException with the native code given beside the text;
// texts without a code are component errors).
inline constexpr const char* SDatabaseNameBlank = "DatabaseName property is blank";
inline constexpr const char* SMemoryDatabase = "MEMORY";
inline constexpr const char* STempDatabase = "TEMP";

inline constexpr int32_t ZDBCannotCreateHandle = 20001;
inline constexpr const char* SCannotCreateHandle = "Error creating table handle";
inline constexpr int32_t ZDBCannotRetrieveRecord = 10026;
inline constexpr const char* SCannotRetrieveRecord = "Cannot retreive record";
inline constexpr int32_t ZDBPostNotEditing = 10030;
inline constexpr int32_t ZDBPostReadOnly = 10032;
inline constexpr int32_t ZDBDeleteClosed = 10068;
inline constexpr int32_t ZDBAddRecordClosed = 10075;
inline constexpr int32_t ZDBAddRecordNotInserting = 10076;
inline constexpr int32_t ZDBAddRecordReadOnly = 10077;
inline constexpr int32_t ZDBDeleteReadOnly = 10069;
inline constexpr int32_t ZDBBlobReadOnly = 10107;
inline constexpr int32_t ZDBBlobNotEditing = 10111;
inline constexpr int32_t ZDBLocateClosed = 10271;
inline constexpr int32_t ZDBIndexNotFound = 10325;
inline constexpr int32_t ZDBFieldNotInIndex = 20019;
inline constexpr const char* SNotInsertOrEdit = "Dataset is not in insert or edit mode";
inline constexpr const char* SReadOnly = "Dataset is in read only mode";
inline constexpr const char* SNotOpened = "Dataset is not opened";
inline constexpr const char* SLocateClosed = "Cannot perform LOCATE on a closed dataset";
inline constexpr const char* SCannotFindIndex = "Cannot find index %s";
inline constexpr const char* SFieldNotInIndex = "Field %s is not in the current index";
inline constexpr const char* SNilPointer = "Nil pointer occured";

// A BLOB stream with no engine stream behind it (its record is gone) refuses writes instead of
// dropping the bytes.
inline constexpr int32_t ZDBBlobNotAvailable = 20310;
inline constexpr const char* SBlobNotAvailable =
    "Cannot write to BLOB field '%s'. The record is not available";

// "Nil pointer occured" codes: which request found no cursor.
inline constexpr int32_t ZDBNoCursorRecord = 10060;
inline constexpr int32_t ZDBNoCursorEdit = 10061;
inline constexpr int32_t ZDBNoCursorBlob = 10062;
inline constexpr int32_t ZDBNoCursorTable = 10063;

// The table component.
inline constexpr int32_t ZDBMissingFieldName = 30499;
inline constexpr const char* SMissingFieldName = "Missing field name. FieldNo=%d, table '%s'";
inline constexpr int32_t ZDBBadFieldSize = 30453;
inline constexpr const char* SBadFieldSize = "Cannot create table '%s' with field: %s %s(%d)";
inline constexpr int32_t ZDBBadCompressionMode = 20257;
inline constexpr const char* SBadCompressionMode =
    "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. Cannot create "
    "table '%s'";
inline constexpr const char* SOperationInTransaction =
    "Cannot perform '%s' operation on a database in transaction";
inline constexpr int32_t ZDBAddIndexInTransaction = 20175;
inline constexpr int32_t ZDBDeleteIndexInTransaction = 20177;
inline constexpr int32_t ZDBRenameFieldInTransaction = 20179;
inline constexpr int32_t ZDBRestructureInTransaction = 20180;
inline constexpr int32_t ZDBRenameTableInTransaction = 20181;
inline constexpr int32_t ZDBCreateTableInTransaction = 20182;
inline constexpr int32_t ZDBDeleteTableInTransaction = 20183;
inline constexpr int32_t ZDBInvalidIndexName = 20046;
inline constexpr const char* SInvalidIndexName = "Invalid index name '%s'";
inline constexpr int32_t ZDBIndexFieldMissing = 20047;
inline constexpr const char* SCannotFindIndexField = "Cannot find index field '%s'";
inline constexpr int32_t ZDBNoExclusiveAccess = 20228;
inline constexpr const char* SNoExclusiveAccess =
    "Cannot access table '%s' in exclusive mode. Probably the table is open by another user";
inline constexpr const char* SPrimaryIndexName = "idxPrimaryKey";

// Copying tables.
inline constexpr int32_t ZDBCopyIntoItself = 30447;
inline constexpr const char* SCopyIntoItself = "Cannot copy table '%s.%s' into it self";
inline constexpr int32_t ZDBCopyNoFieldObject = 20297;
inline constexpr const char* SCopyNoFieldObject =
    "Cannot copy table \"%s\". Field object for field \"%s\" is not created.";
inline constexpr int32_t ZDBTargetExists = 30448;
inline constexpr int32_t ZDBMemoryTargetExists = 10515;
inline constexpr const char* STargetExists = "Table '%s.%s' already exists";
inline constexpr int32_t ZDBCreateTargetError = 30450;
inline constexpr const char* SCreateTargetError = "Create table '%s.%s' error: '%s'";
inline constexpr const char* SCopyFieldError =
    "Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to "
    "error: %s\r\n";
inline constexpr const char* SCopyRecordError =
    "Error copying table \"%s\". Record #%d was not imported due to error: %s\r\n";
inline constexpr const char* STerminated = "Terminated by User.\r\n";
inline constexpr const char* SImportIndexSkipped =
    "Cannot import index '%s'. Index type is not supported, index skipped";
inline constexpr const char* SImportCreateError =
    "Error importing table. Cannot create table due to error: %s\r\n";
inline constexpr const char* SImportCopyError =
    "Error importing table. Cannot copy data due to error: %s\r\n";
inline constexpr const char* SRestructureCreateError =
    "Error restructuring table. Cannot create table due to error: %s\r\n";
inline constexpr const char* SRestructureDeleteError =
    "Error restructuring table. Cannot delete table due to error: %s\r\n";

} // namespace ZDBClientConsts
