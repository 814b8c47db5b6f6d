#pragma once
// Values between the class library's variant (field values, locate keys, parameters) and the
// engine's value type. Null and unassigned variants become NULL engine values; texts travel as
// UTF-8 (wide texts as UTF-16); dates as date-times.
#include "engine/values/ZDBVariant.h"
#include "platform/db/Variant.h"

TZDBVariant ToEngineValue(const TVariant& value);
// NULL gives Null; BLOB and byte values give their raw bytes as a byte string.
TVariant FromEngineValue(const TZDBVariant& value);
