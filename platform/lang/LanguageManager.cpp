/*
 * Keeps the loaded translations, the built-in constants and the live window controllers, and
 * resolves each text against the selected translation with a built-in fallback. RegisterLangFile
 * loads translations through TTranslation::Load, either directly or during a folder scan.
 * SetLanguageId picks one by id and then calls Translate on each attached controller, which asks
 * Text for each binding. The destructor cuts the controllers' back pointers so they cannot reach a
 * destroyed manager.
 */
#include "platform/lang/LanguageManager.h"

#include "platform/component/Exception.h"
#include "platform/lang/LanguageController.h"
#include "platform/text/CaseMap.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Folds only A-Z; any other byte, including the bytes of UTF-8 sequences, compares as it is.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// File-name wildcard match as the platform's file search did it: letter case ignored.
bool MatchesMask(std::string_view name, std::string_view mask) {
    // Greedy match that remembers the last '*' and, on a mismatch, lets that star take one more
    // name character. Example: "cs.lng" against "*.lng". The star first takes nothing, and '.'
    // fails on 'c' and then on 's'. The star grows to "cs", then ".lng" matches and the mask is
    // used up, so the result is true.
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars may match nothing, so "a*" matches "a".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

} // namespace

TLanguageManager::~TLanguageManager() {
    // Clearing manager_ makes each remaining controller's Translate do nothing, and keeps its
    // destructor from calling Detach on a destroyed manager.
    for (TLanguageController* controller : controllers_)
        controller->manager_ = nullptr;
}

void TLanguageManager::SetDefaultConstants(
    const std::vector<std::pair<std::string, std::string>>& constants) {
    defaultConstants_.clear();
    for (const auto& [name, text] : constants)
        defaultConstants_.emplace(AnsiUpperCase(name), text);
}

int TLanguageManager::ScanForLangFiles(const std::string& folder, std::string_view mask) {
    std::vector<fs::path> files;
    std::error_code error;
    // The error_code forms keep the scan from throwing. A missing folder ends the loop before it
    // starts, and a failing step ends it early.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as not a regular file and is passed over.
        if (it->is_regular_file(typeError) && MatchesMask(it->path().filename().string(), mask))
            files.push_back(it->path());
    }
    // Sorting gives the name order, which decides which file wins when two files carry the same
    // language id.
    std::sort(files.begin(), files.end());
    int registered = 0;
    for (const fs::path& file : files)
        registered += RegisterLangFile(file.string()) ? 1 : 0;
    return registered;
}

bool TLanguageManager::RegisterLangFile(const std::string& fileName) {
    std::optional<TTranslation> translation = TTranslation::Load(fileName);
    // The file is loaded in full before the duplicate check, so a second file for a known language
    // is read and then dropped.
    if (!translation || IsLanguageRegistered(translation->LanguageId())) return false;
    translations_.push_back(std::move(*translation));
    return true;
}

bool TLanguageManager::IsLanguageRegistered(int languageId) const {
    return std::any_of(translations_.begin(), translations_.end(),
                       [&](const TTranslation& t) { return t.LanguageId() == languageId; });
}

void TLanguageManager::SetLanguageId(int languageId) {
    current_.reset();
    // RegisterLangFile keeps ids unique, so at most one index matches. An unknown id leaves
    // current_ empty and the default language in effect.
    for (std::size_t i = 0; i < translations_.size(); ++i)
        if (translations_[i].LanguageId() == languageId) current_ = i;
    // A controller's callback may close a window and so end another controller: walk a copy and
    // skip the ones that have left.
    const std::vector<TLanguageController*> controllers = controllers_;
    // Membership is checked against the live list, so a controller detached by an earlier callback
    // is not touched.
    for (TLanguageController* controller : controllers)
        if (std::find(controllers_.begin(), controllers_.end(), controller) != controllers_.end())
            controller->Translate();
}

int TLanguageManager::LanguageId() const {
    const TTranslation* current = Current();
    return current ? current->LanguageId() : defaultLanguageId_;
}

std::string TLanguageManager::Constant(std::string_view name) const {
    // The name must be built in even when the translation has it, so a translation cannot add
    // constants.
    const auto builtIn = defaultConstants_.find(AnsiUpperCase(name));
    if (builtIn == defaultConstants_.end())
        throw Exception("Constant \"" + std::string(name) + "\" not found");
    const TTranslation* current = Current();
    const std::string* translated = current ? current->Constant(name) : nullptr;
    return translated ? *translated : builtIn->second;
}

std::string TLanguageManager::Text(std::string_view section, std::string_view key,
                                   const std::string& builtIn) const {
    const TTranslation* current = Current();
    const std::string* translated = current ? current->Text(section, key) : nullptr;
    return translated ? *translated : builtIn;
}

void TLanguageManager::Attach(TLanguageController* controller) {
    controllers_.push_back(controller);
}

void TLanguageManager::Detach(TLanguageController* controller) {
    controllers_.erase(std::remove(controllers_.begin(), controllers_.end(), controller),
                       controllers_.end());
}

const TTranslation* TLanguageManager::Current() const {
    // An index rather than a pointer, since push_back in RegisterLangFile may move the stored
    // translations.
    return current_ ? &translations_[*current_] : nullptr;
}
