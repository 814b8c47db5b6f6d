#pragma once
// PlanSample: decides every row of a sample catalogue before anything is drawn: numbers, kinds,
// formats, sizes, names and categories. The same count, seed and categories give the same plan.
//
// Numbers are unique over the whole catalogue. Art and Tile share the game's item range
// 0x0001..0x3FFF and gumps start at 0xC000; both ranges grow when the count would crowd them.
// The kinds come in fixed shares (25% Tile, 15% Gump, the rest Art), and formats, sizes and the
// category pairs are dealt from decks, so even a small catalogue holds every format of every
// kind, a 44x44 floor tile among its first four tiles and a 400x300 gump among its first five
// gumps.
#include "tools/sample/CategoryList.h"
#include "tools/sample/SampleItem.h"

#include <cstdint>
#include <vector>

// Rows in cislo order.
std::vector<TSampleItem> PlanSample(int count, std::uint64_t seed, const TCategoryList& categories);
