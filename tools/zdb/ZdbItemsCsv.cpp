/*
 * Reads items.csv text through ZdbReadCsv and requires the first record to equal the fixed header.
 * Each later record becomes a TZdbItem through TItemLine, which checks the fields in column order
 * and throws EZdbError naming the line at the first fault, so reading stops there. The writing
 * side joins the same header names with commas and formats an item as one CSV line in the same
 * column order, so a written line reads back into the same fields. The field indexes used in
 * TItemLine::Item follow the order of HeaderFields.
 */
#include "tools/zdb/ZdbItemsCsv.h"

#include "client/ItemTable.h"
#include "client/ItemValues.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbCsv.h"

#include <charconv>

namespace {

// This order is the column order for both reading and writing.
const std::vector<std::string>& HeaderFields() {
    static const std::vector<std::string> names = {"cislo",     "grafika",      "jmeno", "script",
                                                   "kategorie", "podkategorie", "file"};
    return names;
}

// UTF-16 units of a valid UTF-8 text: the width a wide string column counts in.
int32_t Utf16Length(const std::string& utf8) {
    int32_t units = 0;
    for (unsigned char c : utf8) {
        // Continuation bytes are skipped. A lead byte of 0xF0 or above starts a four-byte
        // sequence, which takes a surrogate pair in UTF-16. For example, "é" (C3 A9) counts 1,
        // while F0 9F 98 80 counts 2.
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

class TItemLine {
public:
    explicit TItemLine(const TZdbCsvRecord& record) : record_(record) {}

    TZdbItem Item() const {
        // The count is checked before any field is indexed, so Fields[0] to Fields[6] are in range
        // below.
        if (record_.Fields.size() != HeaderFields().size())
            Fail(std::to_string(record_.Fields.size()) + " fields instead of " +
                 std::to_string(HeaderFields().size()));
        TZdbItem item;
        item.Line = record_.Line;
        item.Record.Cislo = Cislo(record_.Fields[0]);
        item.Record.Grafika = Text(1, TItemTable::fGrafika);
        if (!IsItemKind(item.Record.Grafika))
            Fail("grafika '" + item.Record.Grafika + "' is not Tile, Art, Gump or empty");
        item.Record.Jmeno = Text(2, TItemTable::fJmeno);
        item.Record.Script = Text(3, TItemTable::fScript);
        item.Record.Kategorie = Text(4, TItemTable::fKategorie);
        item.Record.Podkategorie = Text(5, TItemTable::fPodkategorie);
        item.File = record_.Fields[6];
        // An empty file name is accepted, for an item without a picture.
        if (!item.File.empty() && !ItemPictureType(item.File)) {
            const std::string_view extension = FileNameExtension(item.File);
            Fail("file '" + item.File + "' " +
                 (extension.empty() ? std::string("has no extension")
                                    : "has the extension '" + std::string(extension) + "'") +
                 "; a picture must be .bmp, .jpg, .gif or .png");
        }
        return item;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw EZdbError(ZdbCsvLineMessage(ZdbItemsCsvName, record_.Line, what));
    }

    int32_t Cislo(const std::string& text) const {
        int32_t value = -1;
        const char* end = text.data() + text.size();
        // from_chars accepts a leading '-', which is rejected by hand. It rejects '+', empty text
        // and values above the int32 range through its error, and "12a" fails because stop lands
        // on 'a'.
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (text.empty() || text[0] == '-' || error != std::errc() || stop != end)
            Fail("cislo '" + text + "' is not a whole number from 0 to 2147483647");
        return value;
    }

    std::string Text(size_t at, TItemTable::TField field) const {
        const std::string& text = record_.Fields[at];
        const TItemColumn& column = TItemTable::Column(field);
        // Zero characters are checked before width, so text holding one reports the zero character
        // even when it is also too long.
        if (text.find('\0') != std::string::npos)
            Fail(std::string(column.Name) + " holds a zero character");
        // Width is measured in UTF-16 units against the column's Size, so text can exceed the
        // column with fewer bytes than Size.
        if (Utf16Length(text) > column.Size)
            Fail(std::string(column.Name) + " is longer than " + std::to_string(column.Size) +
                 " characters");
        return text;
    }

    const TZdbCsvRecord& record_;
};

} // namespace

std::vector<TZdbItem> ZdbReadItemsCsv(const std::string& text) {
    const std::vector<TZdbCsvRecord> records = ZdbReadCsv(text, ZdbItemsCsvName);
    if (records.empty() || records[0].Fields != HeaderFields())
        throw EZdbError(ZdbCsvLineMessage(ZdbItemsCsvName, records.empty() ? 1 : records[0].Line,
                                          "the header must be " + ZdbItemsCsvHeader()));
    std::vector<TZdbItem> items;
    // Safe from underflow because records is known to be non-empty here.
    items.reserve(records.size() - 1);
    for (size_t i = 1; i < records.size(); ++i)
        items.push_back(TItemLine(records[i]).Item());
    return items;
}

std::string ZdbItemsCsvHeader() {
    std::string header;
    for (const std::string& name : HeaderFields())
        header += (header.empty() ? "" : ",") + name;
    return header;
}

std::string ZdbItemsCsvLine(const TZdbItem& item) {
    return ZdbCsvLine({std::to_string(item.Record.Cislo), item.Record.Grafika, item.Record.Jmeno,
                       item.Record.Script, item.Record.Kategorie, item.Record.Podkategorie,
                       item.File});
}
