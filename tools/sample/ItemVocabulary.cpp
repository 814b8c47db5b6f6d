/*
 * Turns a subcategory name into the words for a sample item, and picks words for map tiles.
 * Vocabulary pairs each subcategory name with an adjective list and its nouns; ChooseItemWords
 * looks the name up, falling back to Trinkets, picks a noun and then an adjective from the noun's
 * own list or the subcategory's, bends the adjective to the noun's gender with AgreeAdjective, and
 * builds the display name, script name and colour. ChooseTileWords does the same for floors and
 * walls from its own tables. All tables are constant, so results depend only on the subcategory
 * and the draws from `random`.
 */
#include "tools/sample/ItemVocabulary.h"

#include <vector>

namespace {

using G = TGender;
using S = TArtShape;

// colour 0: the adjective says nothing about colour, the noun does.
struct TAdjective {
    const char* masculine;
    const char* script;
    // Packed as 0xRRGGBB; ChooseItemWords falls back to the noun's colour when this is 0.
    std::uint32_t colour;
};
using TAdjectives = std::vector<TAdjective>;

// Ten metals, each with its own colour, so items from the metal subcategories take their colour
// from the adjective and the nouns there carry none. The script word ends the item's script name,
// as in "sword_steel".
const TAdjectives Metals{{"Železný", "iron", 0x7d8187},      {"Ocelový", "steel", 0xb8c0ca},
                         {"Měděný", "copper", 0xb8733a},     {"Bronzový", "bronze", 0xa8803a},
                         {"Stříbrný", "silver", 0xd8dce4},   {"Zlatý", "golden", 0xe2b42a},
                         {"Stínový", "shadow", 0x505060},    {"Agapitový", "agapite", 0xa85a5a},
                         {"Verititový", "verite", 0x5a9a6a}, {"Valoritový", "valorite", 0x4a78c8}};
// Woods serve bows, crossbows, staffs, fishing tools, furniture and paintings, and the club as a
// noun-level override among the maces.
const TAdjectives Woods{{"Dubový", "oak", 0x8b5a2b},    {"Bukový", "beech", 0xb07a48},
                        {"Tisový", "yew", 0x9a4a2a},    {"Jasanový", "ash", 0xc8a070},
                        {"Ebenový", "ebony", 0x3e2c22}, {"Borový", "pine", 0xc89a58}};
// Wolf, bear and dragon appear here and in Animals with the same words and colours; Leathers
// serves leather armour, gloves and boots, and the overrides for the sewing kit and the belt.
const TAdjectives Leathers{
    {"Kožený", "leather", 0x8b5a33},      {"Cvočkovaný", "studded", 0x6a4a2c},
    {"Jelenicový", "deerskin", 0xb08a5a}, {"Medvědí", "bear", 0x5a3a22},
    {"Dračí", "dragon", 0x8a2a22},        {"Vlčí", "wolf", 0x7a7068}};
const TAdjectives Animals{{"Vlčí", "wolf", 0x7a7068},     {"Medvědí", "bear", 0x5a3a22},
                          {"Jelení", "deer", 0xa07a4a},   {"Dračí", "dragon", 0x8a2a22},
                          {"Hovězí", "cattle", 0x8b5a33}, {"Liščí", "fox", 0xc0622a}};
// Cloth adjectives are plain colour words, so for clothing, cloth and rugs the colour drawn is the
// one the name states.
const TAdjectives Cloths{{"Červený", "red", 0xa83030},  {"Modrý", "blue", 0x3050a8},
                         {"Zelený", "green", 0x3a7a3a}, {"Černý", "black", 0x2c2c30},
                         {"Bílý", "white", 0xe6e4da},   {"Fialový", "purple", 0x6e3a92},
                         {"Žlutý", "yellow", 0xd6b83a}, {"Hnědý", "brown", 0x7a5032},
                         {"Šedý", "grey", 0x84848a},    {"Vínový", "wine", 0x7a1f3a}};
// Stones serve the alchemical tools, runes and statues.
const TAdjectives Stones{{"Kamenný", "stone", 0x8c8a84},
                         {"Mramorový", "marble", 0xe2ded6},
                         {"Žulový", "granite", 0x6c6a68},
                         {"Pískovcový", "sandstone", 0xc8aa7a},
                         {"Obsidiánový", "obsidian", 0x2e2836}};
// The gem colours equal those of the matching nouns under Drahokamy, so a ruby ring and a loose
// ruby are drawn in the same red.
const TAdjectives Gems{{"Rubínový", "ruby", 0xc0182c},      {"Safírový", "sapphire", 0x2040c8},
                       {"Smaragdový", "emerald", 0x1aa048}, {"Ametystový", "amethyst", 0x8a40c8},
                       {"Diamantový", "diamond", 0xdcecff}, {"Jantarový", "amber", 0xe0962a},
                       {"Topazový", "topaz", 0xe8c83a}};
// The grade lists carry colour 0 and only qualify the noun, so the drawn colour comes from each
// noun. Checked across these tables, every noun under a grade list has a colour of its own or,
// like the cup among the trophies, its own coloured adjective list.
const TAdjectives PotionGrades{{"Slabý", "lesser", 0},
                               {"Malý", "small", 0},
                               {"Velký", "greater", 0},
                               {"Silný", "strong", 0},
                               {"Vzácný", "rare", 0}};
// Shared by every food subcategory; several words, such as "Velký" and "Malý", recur in other
// grade lists with the same script words.
const TAdjectives FoodGrades{{"Čerstvý", "fresh", 0},
                             {"Domácí", "homemade", 0},
                             {"Velký", "large", 0},
                             {"Malý", "small", 0},
                             {"Chutný", "tasty", 0}};
const TAdjectives PaperGrades{{"Starý", "old", 0},
                              {"Prastarý", "ancient", 0},
                              {"Ozdobný", "ornate", 0},
                              {"Zaprášený", "dusty", 0},
                              {"Vzácný", "rare", 0}};
// Gem grades describe the stone's state; its kind and colour come from the noun.
const TAdjectives GemGrades{{"Broušený", "cut", 0},
                            {"Surový", "raw", 0},
                            {"Čistý", "flawless", 0},
                            {"Malý", "small", 0},
                            {"Velký", "large", 0}};
const TAdjectives HerbGrades{{"Sušený", "dried", 0},
                             {"Čerstvý", "fresh", 0},
                             {"Vzácný", "rare", 0},
                             {"Lesní", "forest", 0},
                             {"Horský", "mountain", 0}};
const TAdjectives PlantGrades{{"Malý", "small", 0},
                              {"Velký", "large", 0},
                              {"Kvetoucí", "blooming", 0},
                              {"Lesní", "forest", 0},
                              {"Exotický", "exotic", 0}};
// Four entries, where every other grade list has five.
const TAdjectives TrophyGrades{{"Vycpaný", "stuffed", 0},
                               {"Lovecký", "hunting", 0},
                               {"Vzácný", "rare", 0},
                               {"Starý", "old", 0}};

// One noun with its grammatical gender, which AgreeAdjective uses, its script word, which starts
// the script name, and the art shape it is drawn as. Entries written with four values keep colour
// 0 and no adjective override.
struct TNoun {
    const char* text;
    TGender gender;
    const char* script;
    TArtShape shape;
    std::uint32_t colour = 0;                // the thing's own colour, when the adjective has none
    const TAdjectives* adjectives = nullptr; // instead of the subcategory's
};

// A subcategory's name as the categories file spells it, the adjectives its nouns take by default,
// and the nouns picked from.
struct TSubcategoryWords {
    const char* subcategory;
    const TAdjectives* adjectives;
    std::vector<TNoun> nouns;
};

// Keyed by the subcategory names of the shipped categories file.
const std::vector<TSubcategoryWords>& Vocabulary() {
    // Built on first call as a function-local static and kept for the rest of the run. Names are
    // compared by exact equality, so a subcategory spelled differently in the categories file gets
    // the Trinkets words. The shape belongs to the noun, not the subcategory: garlic among the
    // herbs draws as a vegetable, pumpkin and cabbage as fruit, tongs as scissors, the chisel as a
    // dagger. Four nouns override the subcategory's adjectives: the club (woods), the sewing kit
    // and the belt (leathers) and the cup (metals).
    static const std::vector<TSubcategoryWords> words{
        // Zbroje
        {"Plátová zbroj",
         &Metals,
         {{"plátová zbroj", G::Feminine, "platemail", S::Breastplate},
          {"prsní plát", G::Masculine, "platechest", S::Breastplate},
          {"plátový krunýř", G::Masculine, "cuirass", S::Breastplate}}},
        {"Kožená zbroj",
         &Leathers,
         {{"tunika", G::Feminine, "leathertunic", S::Tunic},
          {"kazajka", G::Feminine, "jerkin", S::Tunic},
          {"chrániče nohou", G::FemininePlural, "leatherlegs", S::Trousers}}},
        {"Kroužková zbroj",
         &Metals,
         {{"kroužková košile", G::Feminine, "chainmail", S::Chainmail},
          {"kroužková kápě", G::Feminine, "chaincoif", S::Helmet},
          {"kroužkové nohavice", G::FemininePlural, "chainlegs", S::Trousers}}},
        {"Štíty",
         &Metals,
         {{"štít", G::Masculine, "shield", S::Shield},
          {"pavéza", G::Feminine, "pavise", S::Shield},
          {"puklíř", G::Masculine, "buckler", S::Shield},
          {"erbovní štít", G::Masculine, "heatershield", S::Shield}}},
        {"Přilby",
         &Metals,
         {{"přilba", G::Feminine, "helm", S::Helmet},
          {"helmice", G::Feminine, "helmet", S::Helmet},
          {"šalíř", G::Masculine, "sallet", S::Helmet},
          {"hrncová přilba", G::Feminine, "greathelm", S::Helmet}}},
        {"Rukavice",
         &Leathers,
         {{"rukavice", G::FemininePlural, "gloves", S::Gloves},
          {"palčáky", G::FemininePlural, "mittens", S::Gloves}}},
        {"Boty",
         &Leathers,
         {{"boty", G::FemininePlural, "boots", S::Boots},
          {"holínky", G::FemininePlural, "highboots", S::Boots},
          {"sandály", G::FemininePlural, "sandals", S::Boots},
          {"střevíce", G::FemininePlural, "shoes", S::Boots}}},
        // Zbraně
        {"Meče",
         &Metals,
         {{"meč", G::Masculine, "sword", S::Sword},
          {"šavle", G::Feminine, "saber", S::Sword},
          {"katana", G::Feminine, "katana", S::Sword},
          {"obouruční meč", G::Masculine, "twohander", S::Sword},
          {"široký meč", G::Masculine, "broadsword", S::Sword}}},
        {"Sekery",
         &Metals,
         {{"sekera", G::Feminine, "axe", S::Axe},
          {"válečná sekera", G::Feminine, "waraxe", S::Axe},
          {"bradatice", G::Feminine, "beardaxe", S::Axe},
          {"obouruční sekera", G::Feminine, "largeaxe", S::Axe}}},
        {"Luky",
         &Woods,
         {{"luk", G::Masculine, "bow", S::Bow},
          {"dlouhý luk", G::Masculine, "longbow", S::Bow},
          {"reflexní luk", G::Masculine, "compositebow", S::Bow},
          {"elfí luk", G::Masculine, "elvenbow", S::Bow}}},
        {"Kuše",
         &Woods,
         {{"kuše", G::Feminine, "crossbow", S::Crossbow},
          {"těžká kuše", G::Feminine, "heavycrossbow", S::Crossbow},
          {"opakovací kuše", G::Feminine, "repeatingcrossbow", S::Crossbow}}},
        {"Palcáty",
         &Metals,
         {{"palcát", G::Masculine, "mace", S::Mace},
          {"řemdih", G::Masculine, "flail", S::Mace},
          {"válečné kladivo", G::Neuter, "warhammer", S::Hammer},
          {"kyj", G::Masculine, "club", S::Mace, 0, &Woods}}},
        {"Kopí",
         &Metals,
         {{"kopí", G::Neuter, "spear", S::Spear},
          {"halapartna", G::Feminine, "halberd", S::Spear},
          {"píka", G::Feminine, "pike", S::Spear},
          {"trojzubec", G::Masculine, "trident", S::Spear}}},
        {"Dýky",
         &Metals,
         {{"dýka", G::Feminine, "dagger", S::Dagger},
          {"nůž", G::Masculine, "knife", S::Dagger},
          {"stilet", G::Masculine, "stiletto", S::Dagger},
          {"tesák", G::Masculine, "huntingknife", S::Dagger}}},
        {"Hole",
         &Woods,
         {{"hůl", G::Feminine, "staff", S::Staff},
          {"čarodějná hůl", G::Feminine, "wizardstaff", S::Staff},
          {"pastýřská hůl", G::Feminine, "crook", S::Staff},
          {"hůlka", G::Feminine, "wand", S::Staff}}},
        // Lektvary
        {"Léčivé",
         &PotionGrades,
         {{"lektvar léčení", G::Masculine, "potion_heal", S::Potion, 0xe0c020},
          {"lektvar uzdravení", G::Masculine, "potion_cure", S::Potion, 0xe07820},
          {"elixír života", G::Masculine, "elixir_life", S::Potion, 0xd03040}}},
        {"Posilující",
         &PotionGrades,
         {{"lektvar síly", G::Masculine, "potion_strength", S::Potion, 0xe8e8e8},
          {"lektvar hbitosti", G::Masculine, "potion_agility", S::Potion, 0x3060e0},
          {"lektvar osvěžení", G::Masculine, "potion_refresh", S::Potion, 0xc02020}}},
        {"Jedy",
         &PotionGrades,
         {{"jed", G::Masculine, "poison", S::Potion, 0x30a030},
          {"smrtící jed", G::Masculine, "deadlypoison", S::Potion, 0x1a6a1a},
          {"flakónek jedu", G::Masculine, "poisonflask", S::Potion, 0x60b030}}},
        {"Obnova many",
         &PotionGrades,
         {{"lektvar many", G::Masculine, "potion_mana", S::Potion, 0x2040d0},
          {"elixír many", G::Masculine, "elixir_mana", S::Potion, 0x6040e0}}},
        {"Výbušné",
         &PotionGrades,
         {{"výbušný lektvar", G::Masculine, "potion_explosion", S::Potion, 0x8a30b0},
          {"ohnivá bomba", G::Feminine, "firebomb", S::Potion, 0xd05010},
          {"kouřová bomba", G::Feminine, "smokebomb", S::Potion, 0x707070}}},
        // Suroviny
        {"Rudy",
         &Metals,
         {{"ruda", G::Feminine, "ore", S::Ore}, {"nuget", G::Masculine, "nugget", S::Ore}}},
        {"Ingoty",
         &Metals,
         {{"ingot", G::Masculine, "ingot", S::Ingot}, {"prut", G::Masculine, "bar", S::Ingot}}},
        {"Dřevo",
         &Woods,
         {{"poleno", G::Neuter, "log", S::Logs},
          {"prkna", G::NeuterPlural, "boards", S::Logs},
          {"kmen", G::Masculine, "trunk", S::Logs}}},
        {"Kůže",
         &Animals,
         {{"kůže", G::Feminine, "hide", S::Hide}, {"kožešina", G::Feminine, "fur", S::Hide}}},
        {"Látky",
         &Cloths,
         {{"látka", G::Feminine, "cloth", S::Cloth},
          {"role sukna", G::Feminine, "bolt", S::Cloth},
          {"plátno", G::Neuter, "linen", S::Cloth},
          {"hedvábí", G::Neuter, "silk", S::Cloth}}},
        {"Byliny",
         &HerbGrades,
         {{"šalvěj", G::Feminine, "sage", S::Herb, 0x7a9a6a},
          {"mandragora", G::Feminine, "mandrake", S::Herb, 0x8a6a3a},
          {"česnek", G::Masculine, "garlic", S::Vegetable, 0xe8e0d0},
          {"rulík", G::Masculine, "nightshade", S::Herb, 0x4a2a5a},
          {"ženšen", G::Masculine, "ginseng", S::Herb, 0xc89a5a}}},
        {"Reagencie",
         &HerbGrades,
         {{"černá perla", G::Feminine, "blackpearl", S::Reagent, 0x2a2a35},
          {"krvavý mech", G::Masculine, "bloodmoss", S::Reagent, 0xa02020},
          {"pavoučí síť", G::Feminine, "spidersilk", S::Reagent, 0xe0e0e8},
          {"sirný popel", G::Masculine, "sulfurousash", S::Reagent, 0xd8c040}}},
        // Šperky
        {"Prsteny",
         &Gems,
         {{"prsten", G::Masculine, "ring", S::Ring},
          {"pečetní prsten", G::Masculine, "signetring", S::Ring}}},
        {"Náhrdelníky",
         &Gems,
         {{"náhrdelník", G::Masculine, "necklace", S::Necklace},
          {"amulet", G::Masculine, "amulet", S::Necklace},
          {"přívěsek", G::Masculine, "pendant", S::Necklace}}},
        {"Náramky", &Gems, {{"náramek", G::Masculine, "bracelet", S::Bracelet}}},
        {"Náušnice", &Gems, {{"náušnice", G::FemininePlural, "earrings", S::Earring}}},
        {"Drahokamy",
         &GemGrades,
         {{"rubín", G::Masculine, "ruby", S::Gem, 0xc0182c},
          {"safír", G::Masculine, "sapphire", S::Gem, 0x2040c8},
          {"smaragd", G::Masculine, "emerald", S::Gem, 0x1aa048},
          {"ametyst", G::Masculine, "amethyst", S::Gem, 0x8a40c8},
          {"diamant", G::Masculine, "diamond", S::Gem, 0xdcecff},
          {"jantar", G::Masculine, "amber", S::Gem, 0xe0962a}}},
        // Nástroje
        {"Kovářské",
         &Metals,
         {{"kovářské kladivo", G::Neuter, "smithhammer", S::Hammer},
          {"kleště", G::FemininePlural, "tongs", S::Scissors}}},
        {"Truhlářské",
         &Metals,
         {{"pila", G::Feminine, "saw", S::Saw},
          {"dláto", G::Neuter, "chisel", S::Dagger},
          {"truhlářské kladivo", G::Neuter, "carpenterhammer", S::Hammer}}},
        {"Krejčovské",
         &Metals,
         {{"nůžky", G::FemininePlural, "scissors", S::Scissors},
          {"šicí souprava", G::Feminine, "sewingkit", S::Bag, 0, &Leathers}}},
        {"Rybářské",
         &Woods,
         {{"rybářský prut", G::Masculine, "fishingpole", S::FishingPole},
          {"udice", G::Feminine, "rod", S::FishingPole}}},
        {"Hornické",
         &Metals,
         {{"krumpáč", G::Masculine, "pickaxe", S::Pickaxe},
          {"motyka", G::Feminine, "hoe", S::Pickaxe}}},
        {"Alchymistické",
         &Stones,
         {{"hmoždíř", G::Masculine, "mortar", S::Mortar},
          {"miska", G::Feminine, "bowl", S::Mortar}}},
        // Svitky
        {"Magické svitky",
         &PaperGrades,
         {{"svitek ohnivé koule", G::Masculine, "scroll_fireball", S::Scroll, 0xd05020},
          {"svitek blesku", G::Masculine, "scroll_lightning", S::Scroll, 0x4060d0},
          {"svitek léčení", G::Masculine, "scroll_heal", S::Scroll, 0x40a040},
          {"svitek vyvolání", G::Masculine, "scroll_summon", S::Scroll, 0x8040a0}}},
        {"Mapy",
         &PaperGrades,
         {{"mapa", G::Feminine, "map", S::Map, 0xc8a860},
          {"mapa pokladu", G::Feminine, "treasuremap", S::Map, 0xb89050},
          {"námořní mapa", G::Feminine, "seachart", S::Map, 0x6a9ac0}}},
        {"Knihy",
         &PaperGrades,
         {{"kniha", G::Feminine, "book", S::Book, 0x7a2a2a},
          {"kniha kouzel", G::Feminine, "spellbook", S::Book, 0x3a2a6a},
          {"deník", G::Masculine, "journal", S::Book, 0x5a4028},
          {"kronika", G::Feminine, "chronicle", S::Book, 0x2a4a3a}}},
        {"Runy",
         &Stones,
         {{"runa", G::Feminine, "rune", S::Rune},
          {"runový kámen", G::Masculine, "runestone", S::Rune}}},
        // Jídlo
        {"Pečivo",
         &FoodGrades,
         {{"chléb", G::Masculine, "bread", S::Bread, 0xc08a48},
          {"bochník", G::Masculine, "loaf", S::Bread, 0xb07838},
          {"koláč", G::Masculine, "pie", S::Bread, 0xd0a050},
          {"rohlík", G::Masculine, "roll", S::Bread, 0xd09a50}}},
        {"Maso",
         &FoodGrades,
         {{"šunka", G::Feminine, "ham", S::Meat, 0xc06058},
          {"kuřecí stehno", G::Neuter, "chickenleg", S::Meat, 0xc88048},
          {"klobása", G::Feminine, "sausage", S::Meat, 0x9a4a3a},
          {"žebro", G::Neuter, "rib", S::Meat, 0xa85040}}},
        {"Ovoce",
         &FoodGrades,
         {{"jablko", G::Neuter, "apple", S::Fruit, 0xc02a20},
          {"hruška", G::Feminine, "pear", S::Fruit, 0xb8c040},
          {"hrozny", G::FemininePlural, "grapes", S::Fruit, 0x6a3a8a},
          {"švestka", G::Feminine, "plum", S::Fruit, 0x4a2a6a},
          {"pomeranč", G::Masculine, "orange", S::Fruit, 0xe88a20}}},
        {"Zelenina",
         &FoodGrades,
         {{"mrkev", G::Feminine, "carrot", S::Vegetable, 0xe07020},
          {"dýně", G::Feminine, "pumpkin", S::Fruit, 0xe08020},
          {"zelí", G::Neuter, "cabbage", S::Fruit, 0x8ac060},
          {"cibule", G::Feminine, "onion", S::Vegetable, 0xc89a60}}},
        {"Nápoje",
         &FoodGrades,
         {{"láhev vína", G::Feminine, "winebottle", S::Bottle, 0x6a1a2a},
          {"džbán piva", G::Masculine, "alepitcher", S::Bottle, 0xc89020},
          {"medovina", G::Feminine, "mead", S::Bottle, 0xd8a030},
          {"mošt", G::Masculine, "cider", S::Bottle, 0xd0b040}}},
        {"Sýry",
         &FoodGrades,
         {{"sýr", G::Masculine, "cheese", S::Cheese, 0xe8c850},
          {"kozí sýr", G::Masculine, "goatcheese", S::Cheese, 0xf0ead0},
          {"kolo sýra", G::Neuter, "cheesewheel", S::Cheese, 0xe0b840}}},
        // Nábytek
        {"Stoly",
         &Woods,
         {{"stůl", G::Masculine, "table", S::Table},
          {"jídelní stůl", G::Masculine, "diningtable", S::Table},
          {"psací stůl", G::Masculine, "writingdesk", S::Table}}},
        {"Židle",
         &Woods,
         {{"židle", G::Feminine, "chair", S::Chair},
          {"stolička", G::Feminine, "stool", S::Chair},
          {"trůn", G::Masculine, "throne", S::Chair},
          {"lavice", G::Feminine, "bench", S::Chair}}},
        {"Postele",
         &Woods,
         {{"postel", G::Feminine, "bed", S::Bed}, {"lůžko", G::Neuter, "cot", S::Bed}}},
        {"Truhly",
         &Woods,
         {{"truhla", G::Feminine, "chest", S::Chest},
          {"truhlička", G::Feminine, "box", S::Chest},
          {"bedna", G::Feminine, "crate", S::Chest}}},
        {"Police",
         &Woods,
         {{"police", G::Feminine, "shelf", S::Shelf},
          {"knihovna", G::Feminine, "bookcase", S::Shelf},
          {"skříň", G::Feminine, "armoire", S::Shelf}}},
        {"Svícny",
         &Metals,
         {{"svícen", G::Masculine, "candelabra", S::Candlestick},
          {"lucerna", G::Feminine, "lantern", S::Candlestick},
          {"lampa", G::Feminine, "lamp", S::Candlestick}}},
        // Oblečení
        {"Pláště",
         &Cloths,
         {{"plášť", G::Masculine, "cloak", S::Cloak},
          {"cestovní plášť", G::Masculine, "travelcloak", S::Cloak}}},
        {"Róby",
         &Cloths,
         {{"róba", G::Feminine, "robe", S::Robe},
          {"kutna", G::Feminine, "habit", S::Robe},
          {"čarodějnická róba", G::Feminine, "wizardrobe", S::Robe}}},
        {"Klobouky",
         &Cloths,
         {{"klobouk", G::Masculine, "hat", S::Hat},
          {"čapka", G::Feminine, "cap", S::Hat},
          {"kápě", G::Feminine, "hood", S::Hat},
          {"čarodějný klobouk", G::Masculine, "wizardhat", S::Hat}}},
        {"Kalhoty",
         &Cloths,
         {{"kalhoty", G::FemininePlural, "pants", S::Trousers},
          {"nohavice", G::FemininePlural, "leggings", S::Trousers},
          {"sukně", G::Feminine, "skirt", S::Trousers}}},
        {"Košile",
         &Cloths,
         {{"košile", G::Feminine, "shirt", S::Shirt},
          {"halena", G::Feminine, "tunic", S::Shirt},
          {"vesta", G::Feminine, "vest", S::Shirt}}},
        {"Šerpy",
         &Cloths,
         {{"šerpa", G::Feminine, "sash", S::Sash},
          {"pás", G::Masculine, "belt", S::Belt, 0, &Leathers}}},
        // Dekorace
        {"Obrazy",
         &Woods,
         {{"obraz", G::Masculine, "painting", S::Painting},
          {"portrét", G::Masculine, "portrait", S::Painting},
          {"krajinomalba", G::Feminine, "landscape", S::Painting}}},
        {"Koberce",
         &Cloths,
         {{"koberec", G::Masculine, "rug", S::Rug},
          {"předložka", G::Feminine, "mat", S::Rug},
          {"gobelín", G::Masculine, "tapestry", S::Rug}}},
        {"Sochy",
         &Stones,
         {{"socha", G::Feminine, "statue", S::Statue},
          {"busta", G::Feminine, "bust", S::Statue},
          {"soška", G::Feminine, "statuette", S::Statue}}},
        {"Rostliny",
         &PlantGrades,
         {{"kapradina", G::Feminine, "fern", S::Plant, 0x3a8a3a},
          {"květina v květináči", G::Feminine, "pottedflower", S::Plant, 0xc03060},
          {"kaktus", G::Masculine, "cactus", S::Plant, 0x5a9a4a},
          {"palma", G::Feminine, "palm", S::Plant, 0x4a8a3a}}},
        {"Trofeje",
         &TrophyGrades,
         {{"jelení paroží", G::Neuter, "deerantlers", S::Trophy, 0xc8b088},
          {"medvědí hlava", G::Feminine, "bearhead", S::Trophy, 0x5a3a22},
          {"pohár", G::Masculine, "cup", S::Cup, 0, &Metals}}},
    };
    // The reference stays valid for the whole run, so ChooseItemWords can keep a pointer into it.
    return words;
}

// The fallback for any subcategory name not found in Vocabulary; its empty name is never compared.
// Its nouns take metal adjectives, which all carry colours, so a trinket is coloured by its metal,
// for example "Zlatý klíč", script "key_golden", drawn with the dagger shape.
const TSubcategoryWords Trinkets{"",
                                 &Metals,
                                 {{"předmět", G::Masculine, "item", S::Bag},
                                  {"amulet", G::Masculine, "amulet", S::Necklace},
                                  {"pohár", G::Masculine, "cup", S::Cup},
                                  {"klíč", G::Masculine, "key", S::Dagger}}};

// Compares bytes, so "ý" matches only when the text uses the same encoding as the literal.
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

// Only adjectives ending in the hard "ý" change; soft ones such as "Medvědí" or "Lesní", and every
// masculine form, come back as given. The ending is cut by the byte length of "ý", so a multi-byte
// encoding is handled. For "Železný", Feminine and NeuterPlural give "Železná"; Neuter and
// FemininePlural give "Železné".
std::string AgreeAdjective(std::string_view masculine, TGender gender) {
    constexpr std::string_view hard = "ý";
    if (!EndsWith(masculine, hard) || gender == TGender::Masculine) return std::string(masculine);
    std::string agreed(masculine.substr(0, masculine.size() - hard.size()));
    switch (gender) {
    case TGender::Feminine:
    case TGender::NeuterPlural:
        return agreed + "á";
    case TGender::Neuter:
    case TGender::FemininePlural:
        return agreed + "é";
    case TGender::Masculine:
        break;
    }
    // Reached for a gender value the switch does not name (Masculine has already returned above);
    // the adjective is then left unchanged.
    return std::string(masculine);
}

// Scans the whole list and keeps the last entry whose name matches; with no match the Trinkets
// entry is used.
TItemWords ChooseItemWords(std::string_view subcategory, TSampleRandom& random) {
    const TSubcategoryWords* entry = &Trinkets;
    for (const TSubcategoryWords& words : Vocabulary())
        if (subcategory == words.subcategory) entry = &words;
    // The noun is drawn before the adjective because the adjective list depends on it; swapping
    // the two draws would change every name a given seed produces.
    const TNoun& noun = random.Pick(entry->nouns);
    const TAdjective& adjective =
        random.Pick(noun.adjectives ? *noun.adjectives : *entry->adjectives);
    // The display name is the agreed adjective, a space and the noun; the script name is the
    // noun's script, an underscore and the adjective's; the colour is the adjective's unless it is
    // 0. "Ocelový" with "šavle" (Feminine) gives "Ocelová šavle", "saber_steel", 0xb8c0ca; "Slabý"
    // with "lektvar léčení" (Masculine) gives "Slabý lektvar léčení", "potion_heal_lesser" and the
    // noun's 0xe0c020.
    return {AgreeAdjective(adjective.masculine, noun.gender) + " " + noun.text,
            std::string(noun.script) + "_" + adjective.script, noun.gender, noun.shape,
            adjective.colour ? adjective.colour : noun.colour};
}

// Picks a floor or wall entry and sometimes turns it into an edge, corner or blend piece, drawing
// from `random` for the entry, then the chance, then the piece itself.
TTileWords ChooseTileWords(bool wall, TSampleRandom& random) {
    using P = TTilePattern;
    // Fifteen floors: pavings, plank floors, paths, snow, grass and water, each with the pattern
    // it is painted with and an 0xRRGGBB colour.
    static const std::vector<TTileWords> floors{
        {"Kamenná dlažba", "paving_stone", P::Stones, 0x8c8a84},
        {"Mramorová dlažba", "paving_marble", P::Marble, 0xe2ded6},
        {"Žulová dlažba", "paving_granite", P::Stones, 0x6c6a68},
        {"Cihlová dlažba", "paving_brick", P::Bricks, 0xa0503a},
        {"Dubová podlaha", "floor_oak", P::Planks, 0x8b5a2b},
        {"Borová podlaha", "floor_pine", P::Planks, 0xc89a58},
        {"Ebenová podlaha", "floor_ebony", P::Planks, 0x4a3426},
        {"Písčitá cesta", "path_sand", P::Noise, 0xcdb47a},
        {"Blátivá cesta", "path_mud", P::Noise, 0x6a5236},
        {"Štěrková cesta", "path_gravel", P::Noise, 0x8a8880},
        {"Sněhová pokrývka", "snow", P::Noise, 0xeef2f8},
        {"Hustá tráva", "grass_thick", P::Grass, 0x3f7f2f},
        {"Suchá tráva", "grass_dry", P::Grass, 0xa09a48},
        {"Mělká voda", "water_shallow", P::Water, 0x3a7ab8},
        {"Hluboká voda", "water_deep", P::Water, 0x1a4a8a},
    };
    // Six walls; `wall` selects this table instead of the floors.
    static const std::vector<TTileWords> walls{
        {"Kamenná zeď", "wall_stone", P::Stones, 0x8c8a84},
        {"Cihlová zeď", "wall_brick", P::Bricks, 0xa0503a},
        {"Pískovcová zeď", "wall_sandstone", P::Bricks, 0xc8aa7a},
        {"Mramorová zeď", "wall_marble", P::Marble, 0xe2ded6},
        {"Dřevěná stěna", "wall_wood", P::Planks, 0x8b5a2b},
        {"Roubená stěna", "wall_log", P::Planks, 0x9a6a3a},
    };
    // Map makers need the pieces where one ground meets another as well as the plain ones.
    static const std::vector<std::pair<const char*, const char*>> pieces{
        {"okraj", "edge"}, {"roh", "corner"}, {"přechod", "blend"}};
    // `words` is a copy of the table entry, so appending a piece below never alters the static
    // tables.
    TTileWords words = random.Pick(wall ? walls : floors);
    // When the chance holds, one piece name is appended to both names, for floors and walls alike:
    // "Kamenná zeď" with the corner piece becomes "Kamenná zeď – roh" and "wall_stone_corner". The
    // piece is drawn from `random` only in that case.
    if (random.Chance(0.3)) {
        const auto& [name, script] = random.Pick(pieces);
        words.name += std::string(" – ") + name;
        words.scriptStem += std::string("_") + script;
    }
    return words;
}
