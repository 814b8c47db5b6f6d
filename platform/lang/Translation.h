#pragma once
// TTranslation: one translation file (*.lng) read into memory.
//
// The file is an initialisation file (platform/ini rules: UTF-8, names ignore letter case,
// malformed lines skipped, a value may be wrapped in double quotes to keep outer blanks):
//
//   [Language]                    header: Id = the language id (1..65535), Name = display name
//   Id=1033
//   Name=English
//   [Constants]                   the named constants
//   error1=You must fill in all fields!
//   [FormHlavni]                  one section per window, named after the window
//   Caption=Orlivo Database       a property of the window itself
//   TlHledej.Caption=Search       Control.Property of a control on it
//
// In texts, "\n" stands for a line break and "\\" for a backslash; any other backslash stays.
// A file without a valid Id is not a translation.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class TTranslation {
public:
    // The translation in the file, or nothing for an unreadable file or one without a valid Id.
    static std::optional<TTranslation> Load(const std::string& fileName);

    int LanguageId() const { return languageId_; }
    const std::string& LanguageName() const { return languageName_; }
    const std::string& FileName() const { return fileName_; }

    // The translated text, or nullptr when the file has none for that name.
    const std::string* Constant(std::string_view name) const;
    const std::string* Text(std::string_view section, std::string_view key) const;

private:
    using TTexts = std::unordered_map<std::string, std::string>; // folded name -> text

    int languageId_ = 0;
    std::string languageName_;
    std::string fileName_;
    TTexts constants_;
    std::unordered_map<std::string, TTexts> sections_; // folded section name -> its texts
};
