/*
 * Derives an item's catalogue columns from its raw values: the number as lower-case hex, the
 * picture type from a file name's extension, and whether a graphic kind is allowed.
 * ItemPictureType takes the extension from FileNameExtension and matches it against a fixed list
 * of four, ignoring ASCII case only.
 */
#include "client/ItemValues.h"

#include <array>

namespace {

// Only A-Z are folded to lower case, so letters outside ASCII compare by their exact bytes;
// strings of different length never match.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

} // namespace

std::string ItemHexText(int32_t number) {
    static constexpr char digits[] = "0123456789abcdef";
    // Going through uint32_t makes the right shift fill with zeros, so the loop always ends: -1
    // becomes ffffffff, eight digits.
    uint32_t rest = static_cast<uint32_t>(number);
    std::string text;
    // The do-while writes at least one digit, so 0 gives "0"; each digit is inserted at the front,
    // lowest first.
    do {
        text.insert(text.begin(), digits[rest & 0xF]);
        rest >>= 4;
    } while (rest != 0);
    return text;
}

std::string_view FileNameExtension(std::string_view fileName) {
    const size_t slash = fileName.find_last_of('/');
    const std::string_view last =
        slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    // Only the part after the last '/' is searched, so a dot in a directory name does not count:
    // "a.b/c" has no extension.
    const size_t dot = last.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : last.substr(dot);
}

std::optional<std::string> ItemPictureType(std::string_view fileName) {
    static constexpr std::array<std::string_view, 4> types = {".bmp", ".jpg", ".gif", ".png"};
    const std::string_view extension = FileNameExtension(fileName);
    // The extension returned is spelt as in the name, so "x.PNG" gives ".PNG", not the list's
    // ".png".
    for (std::string_view type : types)
        if (EqualsIgnoringAsciiCase(extension, type)) return std::string(extension);
    return std::nullopt;
}

bool IsItemKind(std::string_view kind) {
    return kind.empty() || kind == "Tile" || kind == "Art" || kind == "Gump";
}
