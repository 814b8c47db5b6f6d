#pragma once
// The catalogue's rules for the derived columns of an item: `hex` is the item number as
// lower-case hexadecimal without leading zeros, `typ` the picture file's extension as the file
// name spells it, and `grafika` one of the graphic kinds the catalogue offers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The number as the catalogue stores it in `hex`: at least one digit; a negative number shows
// its 32-bit two's complement, as the catalogue's own conversion does.
std::string ItemHexText(int32_t number);

// The extension of the file name's last component including the dot, as spelt there, when it is
// one of the catalogue's picture types (".bmp", ".jpg", ".gif", ".png", in any letter case: the
// catalogue's file dialog matches them so); nothing otherwise.
std::optional<std::string> ItemPictureType(std::string_view fileName);

// The extension of the file name's last component including the dot, empty when it has none.
std::string_view FileNameExtension(std::string_view fileName);

// "Tile", "Art", "Gump", or "" (the catalogue's list offers an empty kind as well).
bool IsItemKind(std::string_view kind);
