#pragma once
// The user's locale, which decides text collation, case mapping and the date, time, number and
// currency formats. It comes from LC_ALL, then LC_COLLATE, then LANG; an unset, "C" or "POSIX"
// locale means Czech, the language of the catalogue. SetUserLocale overrides it for the process
// (an empty name returns to the environment's choice).
#include <cstdint>
#include <string>

// The ICU locale id in use, e.g. "cs_CZ" or "en_US".
std::string UserLocaleName();
void SetUserLocale(const std::string& name);

// Raised on every change, so caches built for one locale know when to rebuild.
uint64_t UserLocaleGeneration();

// The ICU locale id for a POSIX locale name ("cs_CZ.UTF-8@euro" -> "cs_CZ"; "C" -> "cs_CZ").
std::string LocaleIdFromPosix(const std::string& posixName);
