/*
 * Builds the text of items.csv: a fixed header, then one CRLF-terminated row per item, in the
 * vector's order.
 */
#include "tools/sample/SampleCsv.h"

std::string CsvField(std::string_view text) {
    // Plain fields pass through unchanged. Others are wrapped in quotes with each quote doubled,
    // so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string ItemsCsv(const std::vector<TSampleItem>& items) {
    std::string csv = "cislo,grafika,jmeno,script,kategorie,podkategorie,file\r\n";
    for (const TSampleItem& item : items) {
        // The number goes in unquoted, and the grafika column holds the kind's name.
        csv += std::to_string(item.cislo);
        for (std::string_view field :
             {std::string_view(KindName(item.kind)), std::string_view(item.jmeno),
              std::string_view(item.script), std::string_view(item.kategorie),
              std::string_view(item.podkategorie), std::string_view(item.file)})
            csv += "," + CsvField(field);
        csv += "\r\n";
    }
    return csv;
}
