/*
 * Loads a translation file through TIniFile into maps keyed by AnsiUpperCase names and answers
 * lookups from them. Load first checks the header's Id. It then walks every section except the
 * header, sending Constants to constants_ and each other section to its own map in sections_, with
 * escapes resolved once at load time. Lookups fold names the same way and return pointers into
 * those maps, or nullptr.
 */
#include "platform/lang/Translation.h"

#include "platform/ini/IniFile.h"
#include "platform/text/CaseMap.h"

#include <charconv>

namespace {

constexpr std::string_view HeaderSection = "Language";
constexpr std::string_view ConstantsSection = "Constants";

// Example: the text a\nb (a backslash, then n) becomes "a", a line break, "b". A backslash before
// any other character, or at the very end, is copied unchanged.
std::string Unescape(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            result += text[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::optional<int> ParseLanguageId(std::string_view text) {
    int id = 0;
    // from_chars accepts no blanks and no plus sign, and the end check rejects trailing text. So
    // "1033" passes, while " 1033" and "1033x" fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size() || id < 1 || id > 0xFFFF)
        return std::nullopt;
    return id;
}

} // namespace

std::optional<TTranslation> TTranslation::Load(const std::string& fileName) {
    const TIniFile ini(fileName);
    // With an empty default, a missing Id fails to parse, so such a file is not a translation.
    const std::optional<int> id = ParseLanguageId(ini.ReadString(HeaderSection, "Id", ""));
    if (!id) return std::nullopt;

    TTranslation translation;
    translation.languageId_ = *id;
    translation.languageName_ = ini.ReadString(HeaderSection, "Name", "");
    translation.fileName_ = fileName;
    for (const std::string& section : ini.ReadSections()) {
        // The header's keys are not texts and are left out.
        if (AnsiSameText(section, HeaderSection)) continue;
        TTexts& texts = AnsiSameText(section, ConstantsSection)
                            ? translation.constants_
                            : translation.sections_[AnsiUpperCase(section)];
        for (const auto& [key, value] : ini.ReadSectionValues(section))
            texts.emplace(AnsiUpperCase(key), Unescape(value));
    }
    return translation;
}

const std::string* TTranslation::Constant(std::string_view name) const {
    const auto found = constants_.find(AnsiUpperCase(name));
    return found == constants_.end() ? nullptr : &found->second;
}

const std::string* TTranslation::Text(std::string_view section, std::string_view key) const {
    const auto texts = sections_.find(AnsiUpperCase(section));
    if (texts == sections_.end()) return nullptr;
    const auto found = texts->second.find(AnsiUpperCase(key));
    return found == texts->second.end() ? nullptr : &found->second;
}
