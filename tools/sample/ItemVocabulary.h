#pragma once
// The words of the sample catalogue: Czech display names that agree in gender, script names in
// the style of a game server's item definitions, and the picture each name stands for.
#include "tools/sample/ArtShape.h"
#include "tools/sample/SampleRandom.h"

#include <cstdint>
#include <string>
#include <string_view>

// The grammatical form an adjective must agree with.
enum class TGender { Masculine, Feminine, Neuter, FemininePlural, NeuterPlural };

// The adjective given in its masculine singular form, agreeing with gender: hard adjectives
// (ending in ý) change their ending, soft ones (ending in í) keep it.
std::string AgreeAdjective(std::string_view masculine, TGender gender);

struct TItemWords {
    std::string name;       // "Ocelový meč"
    std::string scriptStem; // "sword_steel": the kind's prefix and a number go in front and after
    TGender gender;
    TArtShape shape;
    std::uint32_t colour; // 0xRRGGBB: the material's or the thing's own colour
};

// The words for an item of the subcategory. A subcategory the vocabulary does not know gets
// general trinkets, so any categories file works.
TItemWords ChooseItemWords(std::string_view subcategory, TSampleRandom& random);

enum class TTilePattern { Stones, Marble, Bricks, Planks, Noise, Grass, Water };

struct TTileWords {
    std::string name;
    std::string scriptStem;
    TTilePattern pattern;
    std::uint32_t colour;
};

TTileWords ChooseTileWords(bool wall, TSampleRandom& random);
