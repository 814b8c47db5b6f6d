#pragma once
// The plan of a zdb import: every item of DIR/items.csv checked (see ZdbItemsCsv.h) and every
// picture it names found, all before the database is touched, so that a bad line stops the
// import with nothing added. A picture must lie inside DIR (a relative path without ".."),
// exist as a regular file and be readable.
#include "tools/zdb/ZdbItemsCsv.h"

#include <cstdint>
#include <string>
#include <vector>

struct TZdbPlannedItem {
    TZdbItem Item;
    std::string Typ;  // the picture's extension as spelt; empty without a picture
    std::string Path; // the picture file; empty without a picture
    uint64_t Size = 0;
};

std::vector<TZdbPlannedItem> ZdbPlanImport(const std::string& dir);

// A picture's bytes as planned: raises EZdbError naming the item's line when the file cannot
// be read or its size is no longer the planned one.
std::string ZdbReadPicture(const TZdbPlannedItem& planned);
