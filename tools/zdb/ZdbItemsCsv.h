#pragma once
// items.csv, the list of items that zdb import reads and zdb export writes: a CSV file (see
// ZdbCsv.h) with the header cislo,grafika,jmeno,script,kategorie,podkategorie,file and one item
// a line. `file` names the picture relative to the folder of items.csv; empty for an item
// without a picture.
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* ZdbItemsCsvName = "items.csv";

struct TZdbItem {
    int32_t Line = 0; // in items.csv, when read from one
    int32_t Cislo = 0;
    std::string Grafika;
    std::string Jmeno;
    std::string Script;
    std::string Kategorie;
    std::string Podkategorie;
    std::string File;
};

// The items of a whole items.csv, each checked against the item table: cislo a whole number
// from 0 to 2147483647, grafika a kind the catalogue offers, texts within their column's width
// and without zero characters, the file's extension one of the picture types. The first fault
// found is raised as EZdbError naming its line.
std::vector<TZdbItem> ZdbReadItemsCsv(const std::string& text);

std::string ZdbItemsCsvHeader();
std::string ZdbItemsCsvLine(const TZdbItem& item);
