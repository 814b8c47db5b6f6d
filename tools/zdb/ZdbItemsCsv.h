#pragma once
// items.csv, the list of items that zdb import reads and zdb export writes: a CSV file (see
// ZdbCsv.h) with the header cislo,grafika,jmeno,script,kategorie,podkategorie,file and one item
// a line. `file` names the picture relative to the folder of items.csv; empty for an item
// without a picture.
#include "client/ItemCatalogue.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* ZdbItemsCsvName = "items.csv";

// One line of items.csv: the item's columns (Id, Typ and the picture are not listed), and its
// picture file.
struct TZdbItem {
    int32_t Line = 0; // in items.csv, when read from one
    TItemRecord Record;
    std::string File;
};

// The items of a whole items.csv, each checked against the item table: cislo a whole number
// from 0 to 2147483647, grafika a kind the catalogue offers, texts within their column's width
// and without zero characters, the file's extension one of the picture types. The first fault
// found is raised as EZdbError naming its line.
std::vector<TZdbItem> ZdbReadItemsCsv(const std::string& text);

std::string ZdbItemsCsvHeader();
std::string ZdbItemsCsvLine(const TZdbItem& item);
