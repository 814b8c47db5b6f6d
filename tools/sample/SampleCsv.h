#pragma once
// The sample's items.csv: UTF-8, RFC 4180 (CRLF line ends, a field quoted when it holds a comma,
// a double quote or a line break, quotes inside doubled), with the header
// cislo,grafika,jmeno,script,kategorie,podkategorie,file.
#include "tools/sample/SampleItem.h"

#include <string>
#include <string_view>
#include <vector>

std::string CsvField(std::string_view text);
std::string ItemsCsv(const std::vector<TSampleItem>& items);
