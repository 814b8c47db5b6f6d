#pragma once
// TSampleItem: one row of the sample catalogue and what its picture shows.
#include "tools/sample/ArtShape.h"
#include "tools/sample/ItemVocabulary.h"

#include <cstdint>
#include <string>

enum class TGraphicKind { Tile, Art, Gump };
enum class TPictureFormat { Bmp, Jpg, Gif, Png };

// The kind as the catalogue stores it in `grafika`.
const char* KindName(TGraphicKind kind);
// The picture file's extension as the catalogue stores it in `typ`, dot included.
const char* FormatExtension(TPictureFormat format);

struct TSampleItem {
    int cislo = 0;
    TGraphicKind kind = TGraphicKind::Art;
    TPictureFormat format = TPictureFormat::Png;
    int width = 0;
    int height = 0;
    std::string jmeno;
    std::string script;
    std::string kategorie;
    std::string podkategorie;
    std::string file; // relative to the output folder, '/' separated

    // The picture: an item shape for Art and Gump, a ground pattern for Tile.
    TArtShape shape = TArtShape::Bag;
    TTilePattern pattern = TTilePattern::Stones;
    bool wall = false;
    std::uint32_t colour = 0;   // 0xRRGGBB
    std::uint64_t drawSeed = 0; // the picture's own details
};
