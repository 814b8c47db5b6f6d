#pragma once
// TLanguageManager: the program's languages and named constants.
//
// The default language's texts are built in: the windows' design captions (given to their
// controllers) and the named constants (SetDefaultConstants). Other languages come from
// translation files registered one by one or by scanning a folder. Selecting a language that has
// a registered file applies that file; any other id falls back to the default language and its
// built-in texts. Every live controller re-translates its window on each selection.
//
// A constant exists when it is built in; a translation only replaces its text, and a constant
// the translation lacks keeps its built-in text. Names ignore letter case.
#include "platform/lang/Translation.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class TLanguageController;

class TLanguageManager {
public:
    TLanguageManager() = default;
    TLanguageManager(const TLanguageManager&) = delete;
    TLanguageManager& operator=(const TLanguageManager&) = delete;
    ~TLanguageManager();

    // The language of the built-in texts (1029 unless set).
    void SetDefaultLanguageId(int languageId) { defaultLanguageId_ = languageId; }
    int DefaultLanguageId() const { return defaultLanguageId_; }

    // Replaces the built-in constants (name, text).
    void SetDefaultConstants(const std::vector<std::pair<std::string, std::string>>& constants);

    // Registers every translation file in the folder (not its subfolders) whose name matches the
    // mask ('*' any run, '?' one character, letter case ignored), in name order. A missing or
    // unreadable folder and files that are not translations are passed over. Returns how many
    // were registered.
    int ScanForLangFiles(const std::string& folder, std::string_view mask);

    // Registers one translation file; false when it is not a readable translation or a file for
    // the same language is already registered (the first one stays).
    bool RegisterLangFile(const std::string& fileName);

    bool IsLanguageRegistered(int languageId) const;

    // Selects a language and re-translates every controller.
    void SetLanguageId(int languageId);
    // The language in use: the selected one when it has a file, else the default language.
    int LanguageId() const;

    // The constant's text in the language in use. An unknown name raises Exception with the
    // message: Constant "<name>" not found
    std::string Constant(std::string_view name) const;

    // A window property's text in the language in use, or builtIn when it has none.
    std::string Text(std::string_view section, std::string_view key,
                     const std::string& builtIn) const;

private:
    friend class TLanguageController;
    void Attach(TLanguageController* controller);
    void Detach(TLanguageController* controller);
    const TTranslation* Current() const;

    int defaultLanguageId_ = 1029;
    std::unordered_map<std::string, std::string> defaultConstants_; // folded name -> text
    std::vector<TTranslation> translations_;
    std::optional<std::size_t> current_; // index into translations_
    std::vector<TLanguageController*> controllers_;
};
