/*
 * Builds the whole sample plan in memory. Plan splits the count into Tile, Gump and Art shares,
 * draws distinct numbers for them, sorts the rows by number, and fills each row through Item.
 * Formats, sizes, wall flags and the Art/Gump category pairs come from decks shared across rows,
 * so the decks are dealt in number order. Names, shapes and colours come from a generator forked
 * for each row. The planner keeps pointers into the category list, so that list must outlive it;
 * the rows get copies of the strings.
 */
#include "tools/sample/SamplePlanner.h"

#include "client/ItemTable.h"
#include "tools/sample/SampleDeck.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

using TSize = std::pair<int, int>;
using TPair = std::pair<const std::string*, const std::string*>; // category, subcategory

constexpr int ItemRangeEnd = 0x3FFF;
constexpr int GumpRangeStart = 0xC000;
// With these defaults, gumps run from 0xC000 to 0xC000 + 0x4000 - 1 = 0xFFFF.
constexpr int GumpRangeLength = 0x4000;

// k distinct numbers of [low, high], by Floyd's sampling: k draws whatever the range.
std::vector<int> DistinctNumbers(int k, int low, int high, TSampleRandom& random) {
    // Needs k <= high - low + 1. Each step adds exactly one new number: t if it is free, else j,
    // which no earlier step could have reached. Example with k=2 in [1,5]: j=4 draws 3, giving
    // {3}; j=5 draws 3 again, so 5 is added, giving {3,5}. The result comes back in ascending
    // order.
    std::set<int> chosen;
    for (int j = high - k + 1; j <= high; ++j) {
        const int t = random.Between(low, j);
        chosen.insert(chosen.count(t) ? j : t);
    }
    return {chosen.begin(), chosen.end()};
}

// Gives lower-case hex padded to at least four digits: 26 gives "001a", 0xC000 gives "c000", and
// 0x12345 keeps all five digits, "12345".
std::string Hex(int value) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (; value > 0 || text.size() < 4; value >>= 4)
        text.insert(text.begin(), digits[value & 15]);
    return text;
}

// The item table's width of a text column, in UTF-16 units: the import refuses longer texts.
size_t Width(TItemTable::TField field) {
    return static_cast<size_t>(TItemTable::Column(field).Size);
}

// Every byte that is not a continuation byte (10xxxxxx) starts a code point. A lead byte from 0xF0
// up starts a four-byte sequence, which needs a surrogate pair and so counts as 2. The two bytes
// of "č" count as 1.
size_t Utf16Units(const std::string& utf8) {
    size_t units = 0;
    for (unsigned char c : utf8)
        units += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
    return units;
}

// A name longer than its column loses its last words (at least one word stays, cut to fit).
std::string FitWords(std::string text, TItemTable::TField field) {
    // With a width of 10, "Dračí zub velký" (15 units) loses " velký" at its last space and stops
    // at "Dračí zub" (9 units).
    while (Utf16Units(text) > Width(field)) {
        const size_t space = text.rfind(' ');
        // When no space is left to cut at, whole code points are dropped from the end. Stepping
        // back over continuation bytes keeps a partial UTF-8 sequence from being left behind.
        if (space == std::string::npos || space == 0) {
            while (Utf16Units(text) > Width(field)) {
                size_t last = text.size() - 1;
                while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80)
                    --last;
                text.erase(last);
            }
            break;
        }
        text.erase(space);
    }
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Named weapons and worn-out gear, as every shard's catalogue has a few of.
// Only where the longer name and script still fit their columns (with room for the number a
// repeated script gets).
void Embellish(TSampleItem& item, TGender gender, TSampleRandom& random) {
    static const std::vector<std::pair<const char*, const char*>> names{
        {"Zhouba skřetů", "orcbane"},          {"Dračí zub", "dragontooth"},
        {"Stříbrný vítr", "silverwind"},       {"Poslední naděje", "lasthope"},
        {"Krvavá luna", "bloodmoon"},          {"Hněv bouře", "stormwrath"},
        {"Šeptající stín", "whisperingshade"}, {"Strážce brány", "gatekeeper"}};
    if (!IsGear(item.shape)) return;
    // A single roll decides the outcome: below 0.03 the item gets a name from the list, from 0.03
    // to 0.05 it gets the damaged suffix, and otherwise nothing is added.
    const double roll = random.Unit();
    constexpr size_t NumberRoom = 4;
    const auto add = [&](const std::string& jmeno, const std::string& script) {
        // The name is measured in UTF-16 units and the script in bytes. The script also keeps
        // NumberRoom bytes free for a suffix such as "_12" that Unique may add. If either would
        // overflow, the item is left unchanged.
        if (Utf16Units(item.jmeno + jmeno) > Width(TItemTable::fJmeno) ||
            (item.script + script).size() + NumberRoom > Width(TItemTable::fScript))
            return;
        item.jmeno += jmeno;
        item.script += script;
    };
    if (roll < 0.03) {
        const auto& [name, script] = random.Pick(names);
        add(std::string(" \"") + name + "\"", std::string("_") + script);
    } else if (roll < 0.05) {
        add(", " + AgreeAdjective("poškozený", gender), "_damaged");
    }
}

class TPlanner {
public:
    // Members are initialised in declaration order, and every Fork advances random_, so the decks
    // get forks 1 to 7 in this order. Reordering the member declarations changes what every seed
    // produces. Each format deck and the art sizes hold 20 cards, the gump sizes 5 and the walls
    // 4, so one tile in four is a wall.
    TPlanner(std::uint64_t seed, const TCategoryList& categories)
        : random_(seed), pairList_(AllPairs(categories)), artFormats_({{TPictureFormat::Png, 9},
                                                                       {TPictureFormat::Gif, 7},
                                                                       {TPictureFormat::Bmp, 2},
                                                                       {TPictureFormat::Jpg, 2}},
                                                                      random_.Fork(1)),
          tileFormats_({{TPictureFormat::Bmp, 7},
                        {TPictureFormat::Png, 6},
                        {TPictureFormat::Gif, 4},
                        {TPictureFormat::Jpg, 3}},
                       random_.Fork(2)),
          gumpFormats_({{TPictureFormat::Png, 6},
                        {TPictureFormat::Jpg, 6},
                        {TPictureFormat::Bmp, 4},
                        {TPictureFormat::Gif, 4}},
                       random_.Fork(3)),
          artSizes_({{{44, 44}, 6},
                     {{64, 64}, 4},
                     {{56, 72}, 2},
                     {{72, 56}, 2},
                     {{80, 80}, 2},
                     {{96, 96}, 2},
                     {{128, 96}, 1},
                     {{96, 128}, 1}},
                    random_.Fork(4)),
          gumpSizes_({{{400, 300}, 2}, {{320, 240}, 1}, {{260, 300}, 1}, {{240, 240}, 1}},
                     random_.Fork(5)),
          walls_({{false, 3}, {true, 1}}, random_.Fork(6)),
          pairs_(Weighted(pairList_), random_.Fork(7)) {}

    std::vector<TSampleItem> Plan(int count) {
        // The shares are rounded half up. A count of 2000 gives 500 tiles, 300 gumps and 1200
        // arts. A count of 7 gives (175+50)/100 = 2 tiles, 1 gump and 4 arts. A count of 1 gives a
        // single Art.
        const int tiles = (count * 25 + 50) / 100;
        const int gumps = (count * 15 + 50) / 100;
        const int arts = count - tiles - gumps;

        TSampleRandom numbers = random_.Fork(9);
        // Keeps the item range at most half full. With 170000 Art and Tile rows it grows to
        // 340000, and the gumps then start at 340001, so the two ranges never overlap.
        const int itemEnd = std::max(ItemRangeEnd, 2 * (arts + tiles));
        std::vector<int> itemNumbers = DistinctNumbers(arts + tiles, 1, itemEnd, numbers);
        // The numbers arrive ascending, so without this shuffle every Art would get a lower number
        // than every Tile.
        numbers.Shuffle(itemNumbers); // which of them are Art and which Tile
        const int gumpStart = std::max(GumpRangeStart, itemEnd + 1);
        const std::vector<int> gumpNumbers = DistinctNumbers(
            gumps, gumpStart, gumpStart + std::max(GumpRangeLength, 2 * gumps) - 1, numbers);

        std::vector<std::pair<int, TGraphicKind>> rows;
        for (int i = 0; i < arts + tiles; ++i)
            rows.emplace_back(itemNumbers[i], i < arts ? TGraphicKind::Art : TGraphicKind::Tile);
        for (int number : gumpNumbers)
            rows.emplace_back(number, TGraphicKind::Gump);
        // Numbers are unique, so this sorts by number alone.
        std::sort(rows.begin(), rows.end());

        std::vector<TSampleItem> items;
        items.reserve(rows.size());
        for (const auto& [cislo, kind] : rows)
            items.push_back(Item(cislo, kind));
        return items;
    }

private:
    static std::vector<TPair> AllPairs(const TCategoryList& categories) {
        std::vector<TPair> pairs;
        for (const TCategory& category : categories.Categories())
            for (const std::string& subcategory : category.subcategories)
                pairs.emplace_back(&category.name, &subcategory);
        return pairs;
    }

    // Every pair once per deck, so all of them appear before any repeats.
    static std::vector<std::pair<TPair, int>> Weighted(const std::vector<TPair>& pairs) {
        std::vector<std::pair<TPair, int>> weighted;
        for (const TPair& pair : pairs)
            weighted.emplace_back(pair, 1);
        return weighted;
    }

    TSampleItem Item(int cislo, TGraphicKind kind) {
        // Since Fork advances random_, a row's generator depends on how many rows came before it,
        // but not on how much those rows drew.
        TSampleRandom random = random_.Fork(static_cast<std::uint64_t>(cislo));
        TSampleItem item;
        item.cislo = cislo;
        item.kind = kind;
        if (kind == TGraphicKind::Tile) {
            item.format = tileFormats_.Draw();
            item.wall = walls_.Draw();
            item.width = 44;
            item.height = item.wall ? 88 : 44;
            // Ground is not sorted by what lies on it: any category will do.
            SetPair(item, random.Pick(pairList_));
            const TTileWords words = ChooseTileWords(item.wall, random);
            item.jmeno = words.name;
            item.script = "t_" + words.scriptStem;
            item.pattern = words.pattern;
            item.colour = words.colour;
        } else {
            item.format = (kind == TGraphicKind::Art ? artFormats_ : gumpFormats_).Draw();
            std::tie(item.width, item.height) =
                (kind == TGraphicKind::Art ? artSizes_ : gumpSizes_).Draw();
            // Only Art and Gump rows deal from the pairs deck. Tiles pick from pairList_ directly
            // and leave the deck untouched.
            SetPair(item, pairs_.Draw());
            const TItemWords words = ChooseItemWords(item.podkategorie, random);
            item.jmeno = words.name;
            item.script = (kind == TGraphicKind::Art ? "i_" : "g_") + words.scriptStem;
            item.shape = words.shape;
            item.colour = words.colour;
            Embellish(item, words.gender, random);
        }
        item.jmeno = FitWords(item.jmeno, TItemTable::fJmeno);
        item.script = Unique(item.script);
        // For example, Tile 26 in Png gives "pictures/tile/001a.png".
        item.file =
            "pictures/" + Lower(KindName(kind)) + "/" + Hex(cislo) + FormatExtension(item.format);
        item.drawSeed = random.Next();
        return item;
    }

    static void SetPair(TSampleItem& item, const TPair& pair) {
        item.kategorie = *pair.first;
        item.podkategorie = *pair.second;
    }

    // Script names identify an item definition, so a second one of the same words is numbered;
    // a script longer than its column loses letters of its words, never its number.
    std::string Unique(const std::string& script) {
        const size_t width = Width(TItemTable::fScript);
        for (;;) {
            // The first use of a script stays bare; the second becomes script_2 and the third
            // script_3. The base is cut so that base plus suffix fits the column. If the result
            // was already issued, the count rises and the next suffix is tried; this happens when
            // a cut collides with another script, or when a script itself ends in _2.
            const int seen = ++scriptUses_[script];
            const std::string number = seen == 1 ? "" : "_" + std::to_string(seen);
            std::string name = script.substr(0, std::min(script.size(), width - number.size()));
            name += number;
            if (issued_.insert(name).second) return name;
        }
    }

    TSampleRandom random_;
    std::vector<TPair> pairList_;
    TSampleDeck<TPictureFormat> artFormats_, tileFormats_, gumpFormats_;
    TSampleDeck<TSize> artSizes_, gumpSizes_;
    TSampleDeck<bool> walls_;
    TSampleDeck<TPair> pairs_;
    // Counts how often each script was requested, keyed by the text before cutting and numbering.
    std::map<std::string, int> scriptUses_;
    // Holds every script name handed out, so none is issued twice.
    std::set<std::string> issued_;
};

} // namespace

// Uses a fresh planner for each call, so no state carries over between plans.
std::vector<TSampleItem> PlanSample(int count, std::uint64_t seed,
                                    const TCategoryList& categories) {
    return TPlanner(seed, categories).Plan(count);
}
