#pragma once
// The random numbers in the names of temporary result tables, temporary indexes and unnamed
// computed columns ("TEMPORARY_TABLE_", "TEMPORARY_INDEX_", "Expr" and a number).
#include <cstdint>
#include <functional>
#include <string>

// A number from 0 to 999999.
int32_t RandomNameNumber();
// The prefix and a random number, drawn again while `taken` says the name is in use.
std::string RandomName(const std::string& prefix,
                       const std::function<bool(const std::string&)>& taken);
