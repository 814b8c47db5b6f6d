#pragma once
// FoldName: the case-folded form of a name (UTF-8), so that names that differ only in letter case
// compare equal. Section and key names of initialisation files and the names of language
// constants are compared this way.
#include <string>
#include <string_view>

std::string FoldName(std::string_view name);
bool SameName(std::string_view a, std::string_view b);
