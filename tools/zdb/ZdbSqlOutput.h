#pragma once
// How `zdb sql` writes results: the shell's table, CSV and JSON modes, and the values of the
// machine interface (--jsonl).
#include "tools/zdb/ZdbSqlSession.h"

#include <nlohmann/json.hpp>

#include <ostream>

enum class TZdbSqlMode { Table, Csv, Json };

// The rows of a result in the mode; headers: the column names first (table and CSV).
void ZdbSqlPrint(std::ostream& out, const TZdbSqlResult& result, TZdbSqlMode mode, bool headers);

// Numbers, strings (dates and times in ISO 8601), true/false, null, and {"base64": "..."} for
// binary values.
nlohmann::json ZdbSqlJsonValue(const TZdbSqlValue& value);
// The reverse, for parameters; std::invalid_argument for anything else.
TZdbSqlValue ZdbSqlValueFromJson(const nlohmann::json& json);
// A JSON text as one line, invalid UTF-8 replaced.
std::string ZdbSqlJsonText(const nlohmann::json& json);
