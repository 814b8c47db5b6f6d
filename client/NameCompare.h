#pragma once
// Names of sessions, connections and tables match regardless of case, for every script (case
// folding, not ASCII-only comparison).
#include <string_view>

bool SameName(std::string_view a, std::string_view b);
