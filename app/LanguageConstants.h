#pragma once
// The catalogue's named language constants with their built-in (Czech) texts. Handlers build
// their messages and labels from these names; translation files replace the texts.
#include <string>
#include <utility>
#include <vector>

const std::vector<std::pair<std::string, std::string>>& BuiltInLanguageConstants();

// Language ids the catalogue offers.
constexpr int LanguageCzech = 1029;
constexpr int LanguageEnglish = 1033;
