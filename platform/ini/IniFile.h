#pragma once
// TIniFile: reads an initialisation file: sections in square brackets, one key=value line per
// entry. The program never writes these files.
//
// The file is read anew by every call, so a file changed on disk is seen at the next read; a
// missing or unreadable file reads as empty. Text is UTF-8 (a leading byte-order mark is
// skipped), lines end in LF, CR LF or CR.
//
// Parsing rules:
// - Section and key names compare ignoring letter case; blanks around names and values are
//   dropped; a value wrapped in one pair of double quotes loses them, so a value can keep
//   leading or trailing blanks.
// - A line starting with ';' is a comment. Any other line that is neither "[name]" nor
//   "key=value" with a non-empty key is skipped. A broken section line ("[name" with no closing
//   bracket) ends the current section, so the lines after it belong to no section until the next
//   good one.
// - Sections of the same name read as one, in file order; a key repeated within a section keeps
//   its first value and its first place.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TIniFile {
public:
    // Bytes of key names that ReadSection returns at most: each name costs its length plus a
    // terminator and the list one more terminator, as in the fixed buffer the names were read
    // into on the original platform.
    static constexpr std::size_t MaxSectionKeyBytes = 16384;

    explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }

    // Replaces the items of keys with the key names of the section, in file order. A name that
    // would overrun MaxSectionKeyBytes ends the list (no name is cut short). A missing file or
    // section gives an empty list.
    void ReadSection(std::string_view section, std::vector<std::string>& keys) const;

    // Names of all sections, in file order, each once.
    std::vector<std::string> ReadSections() const;

    // The key/value pairs of a section, in file order; not capped.
    std::vector<std::pair<std::string, std::string>>
    ReadSectionValues(std::string_view section) const;

    // The value of a key, or defaultValue when the file, section or key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    bool SectionExists(std::string_view section) const;

private:
    std::string fileName_;
};
