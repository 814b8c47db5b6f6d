/*
 * Reads an initialisation file from disk on every public call, parses it into sections and answers
 * from that parse. ReadWholeFile gives the bytes. Parse splits them into lines and builds
 * TIniSection records, with case-folded indexes for section and key names. Find looks a section up
 * by its folded name. No parse is kept between calls, so each TIniFile method sees the file as it
 * is at that moment.
 */
#include "platform/ini/IniFile.h"

#include "platform/text/CaseMap.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

// One section after merging. name keeps the spelling of its first header, and foldedName is its
// AnsiUpperCase form, which is what lookups compare.
struct TIniSection {
    std::string name;
    std::string foldedName;
    std::vector<std::pair<std::string, std::string>> entries;
    // Filled together with entries, one index per kept key, so every index stored here is valid in
    // entries.
    std::unordered_map<std::string, std::size_t> keyIndex; // folded key -> place in entries
};

// Only spaces and tabs count as blanks; CR and LF never reach here because Parse splits lines on
// them first.
std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Strips one pair only. A lone '"' stays as it is, since the size must be at least 2, and "\"\""
// becomes the empty text.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// Plain stdio: a folder or a file that fails mid-read gives no text instead of an exception.
std::optional<std::string> ReadWholeFile(const std::string& fileName) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) return std::nullopt;
    std::string text;
    char buffer[8192];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, got);
    // A read error after some data still drops everything, so callers see an empty file rather
    // than part of one.
    if (std::ferror(file.get())) return std::nullopt;
    return text;
}

// The file's sections in file order, same-named sections merged.
std::vector<TIniSection> Parse(const std::string& fileName) {
    std::vector<TIniSection> sections;
    std::optional<std::string> text = ReadWholeFile(fileName);
    if (!text) return sections;
    std::string_view rest = *text;
    // Skips a UTF-8 byte-order mark so that a header on the first line still starts with '['.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);

    std::unordered_map<std::string, std::size_t> sectionIndex; // folded name -> place
    TIniSection* current = nullptr;
    while (!rest.empty()) {
        // Any CR or LF ends a line, and CR LF is then consumed as one break. So "a\r\nb" gives the
        // lines "a" and "b" with no empty line between them.
        const std::size_t end = rest.find_first_of("\r\n");
        std::string_view line = Trim(rest.substr(0, end));
        if (end == std::string_view::npos) {
            rest = {};
        } else {
            const bool crlf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
            rest.remove_prefix(end + (crlf ? 2 : 1));
        }

        // Lines are already trimmed, so an indented comment is still a comment.
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // Reset before the bracket check, so a header without ']' leaves the following keys
            // with no section.
            current = nullptr;
            if (close == std::string_view::npos) continue;
            // Text after ']' is ignored, and "[]" gives a section with an empty name.
            const std::string name(Trim(line.substr(1, close - 1)));
            std::string folded = AnsiUpperCase(name);
            const auto [place, added] = sectionIndex.emplace(folded, sections.size());
            if (added) sections.push_back({name, std::move(folded), {}, {}});
            // Taken after push_back, so a reallocation of sections cannot leave current dangling;
            // it stays valid until the next header.
            current = &sections[place->second];
            continue;
        }
        const std::size_t equals = line.find('=');
        // Keys before the first good header are dropped.
        if (!current || equals == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, equals));
        if (key.empty()) continue;
        // Only the first occurrence of a key, compared folded, is kept; later lines for it are
        // skipped entirely.
        if (!current->keyIndex.emplace(AnsiUpperCase(key), current->entries.size()).second)
            continue;
        // The value is everything after the first '=', so "a=b=c" stores key "a" with value "b=c".
        // Blanks are trimmed before the quotes are removed.
        current->entries.emplace_back(std::string(key),
                                      std::string(Unquote(Trim(line.substr(equals + 1)))));
    }
    return sections;
}

// Linear scan over the merged sections. The pointer points into sections and is valid only while
// that vector lives.
const TIniSection* Find(const std::vector<TIniSection>& sections, std::string_view name) {
    const std::string folded = AnsiUpperCase(name);
    for (const TIniSection& section : sections)
        if (section.foldedName == folded) return &section;
    return nullptr;
}

} // namespace

void TIniFile::ReadSection(std::string_view section, std::vector<std::string>& keys) const {
    keys.clear();
    // This parse lives only for the call, so the names are copied out.
    const std::vector<TIniSection> sections = Parse(fileName_);
    const TIniSection* found = Find(sections, section);
    if (!found) return;
    std::size_t used = 1; // the list's closing terminator
    for (const auto& [key, value] : found->entries) {
        // Example: keys "ab" and "cde" use 1 + 3 + 4 = 8 bytes. The first name that does not fit
        // stops the list, even if a later, shorter one would fit.
        if (used + key.size() + 1 > MaxSectionKeyBytes) break;
        used += key.size() + 1;
        keys.push_back(key);
    }
}

// Merging in Parse means each section appears once, under the spelling of its first header.
std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const TIniSection& section : Parse(fileName_))
        names.push_back(section.name);
    return names;
}

std::vector<std::pair<std::string, std::string>>
TIniFile::ReadSectionValues(std::string_view section) const {
    const std::vector<TIniSection> sections = Parse(fileName_);
    const TIniSection* found = Find(sections, section);
    // Returns a copy of the entries, with values already trimmed and unquoted.
    return found ? found->entries : std::vector<std::pair<std::string, std::string>>{};
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    const std::vector<TIniSection> sections = Parse(fileName_);
    if (const TIniSection* found = Find(sections, section)) {
        const auto place = found->keyIndex.find(AnsiUpperCase(key));
        // A key that is present with an empty value returns the empty text, not defaultValue.
        if (place != found->keyIndex.end()) return found->entries[place->second].second;
    }
    return std::string(defaultValue);
}

bool TIniFile::SectionExists(std::string_view section) const {
    // Parses the whole file just to answer, like every other read.
    return Find(Parse(fileName_), section) != nullptr;
}
