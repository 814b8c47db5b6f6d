/*
 * Every text here is a printf-style format. Texts with placeholders are raised through
 * DatabaseErrorFmt with their arguments. Texts without them are raised as they stand through
 * DatabaseError, as TDataSet's CheckActive, CheckInactive and CheckCanModify do. The dataset code
 * brings in the namespace with a using-directive, so the names appear unqualified at their call
 * sites.
 */
#pragma once
// The dataset framework's messages, with the class library's texts, and the formatting form of
// its error routine. The client components keep theirs the same way (client/ClientConsts.h): the
// texts in a namespace, raised with DatabaseErrorFmt or as EZDBException with their code. Errors
// are EDatabaseError; with a component the text is prefixed by its name ("Query: Field 'x' not
// found").
#include "platform/component/DatabaseError.h"
#include "platform/text/Format.h"

#include <initializer_list>
#include <string_view>

namespace DBConsts {

// Raised by CheckInactive; the closed-dataset text below is raised by CheckActive.
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* SNoTableName = "Missing TableName property";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
// TDataLink::SetActiveRecord fills %d with the rejected row, for example row 5 in a window with 3
// filled rows.
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";

inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldIndexError = "Field index out of range";
// CheckFieldName raises this when another field already has the name, compared without regard to
// case.
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SDataSetMissing = "Field '%s' has no dataset";
inline constexpr const char* SUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr const char* SInvalidFieldSize = "Invalid field size";
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
// BindFields fills the three %s with the field's DisplayName and the FieldTypeName texts of the
// field's type and the definition's type, giving for example "expecting: String actual: Integer".
inline constexpr const char* SFieldTypeMismatch =
    "Type mismatch for field '%s', expecting: %s actual: %s";
// BindFields raises this only for sized types (strings, bytes, GUID); the two %d are the field's
// Size and the definition's Size.
inline constexpr const char* SFieldSizeMismatch =
    "Size mismatch for field '%s', expecting: %d actual: %d";
inline constexpr const char* SFieldRangeError =
    "%g is not a valid value for field '%s'. The allowed range is %g to %g";
inline constexpr const char* SInvalidIntegerValue =
    "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SInvalidFloatValue =
    "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* SInvalidDate = "'%s' is not a valid date";
inline constexpr const char* SInvalidTime = "'%s' is not a valid time";
inline constexpr const char* SInvalidDateTime = "'%s' is not a valid date and time";
inline constexpr const char* SDateEncodeError = "Invalid argument to date encode";
inline constexpr const char* SBlobWriteError = "Cannot write the whole value of field '%s'";

inline constexpr const char* SIndexNotFound = "Index '%s' not found";
inline constexpr const char* SNoIndexForFields = "No index for fields '%s'";
inline constexpr const char* SIndexFieldMissing = "Cannot access index field '%s'";
inline constexpr const char* SDuplicateIndexName = "Duplicate index name '%s'";

inline constexpr const char* SParameterNotFound = "Parameter '%s' not found";

} // namespace DBConsts

// Never returns, so a caller needs no return after it. The arguments fill the placeholders in
// order: BindFields passes a name and two ints for SFieldSizeMismatch, and FieldByName passes one
// name for SFieldNotFound.
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::initializer_list<TFormatArg> args,
                                   const TComponent* component = nullptr);
