/*
 * Turns a field type into the class library's type name for use in error messages.
 */
#include "platform/db/DBTypes.h"

#include <array>

std::string FieldTypeName(TFieldType type) {
    // Indexed by the enum's value, so the names must stay in TFieldType's order, from ftUnknown to
    // ftFMTBcd.
    static constexpr std::array<const char*, ftFMTBcd + 1> kNames = {
        "Unknown",    "String",     "SmallInt", "Integer",     "Word",      "Boolean",
        "Float",      "Currency",   "BCD",      "Date",        "Time",      "DateTime",
        "Bytes",      "VarBytes",   "AutoInc",  "Blob",        "Memo",      "Graphic",
        "FmtMemo",    "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor",    "FixedChar",
        "WideString", "Largeint",   "ADT",      "Array",       "Reference", "DataSet",
        "OraBlob",    "OraClob",    "Variant",  "Interface",   "IDispatch", "Guid",
        "TimeStamp",  "FMTBcd"};
    // Values outside the enum read as "Unknown" instead of indexing past the table.
    if (type < 0 || type > ftFMTBcd) return kNames[0];
    return kNames[static_cast<size_t>(type)];
}
