// The CSV reader and writer of zdb, and items.csv with the item table's checks.
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbCsv.h"
#include "tools/zdb/ZdbItemsCsv.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using TFields = std::vector<std::string>;

// Returns the EZdbError message, or "" when the text reads without error. Any other exception
// escapes and fails the test.
std::string ReadError(const std::string& text) {
    try {
        ZdbReadCsv(text, "t.csv");
    } catch (const EZdbError& e) {
        return e.what();
    }
    return "";
}

// Same as ReadError, but for the items.csv reader.
std::string ItemsError(const std::string& text) {
    try {
        ZdbReadItemsCsv(text);
    } catch (const EZdbError& e) {
        return e.what();
    }
    return "";
}

TEST(ZdbCsvTest, ReadsRecordsWithTheirLines) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::pair<int32_t, TFields>> records;
    } cases[] = {
        {"plain CRLF", "a,b\r\nc,d\r\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"LF and no final line end", "a,b\nc,d", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "cislo,x\r\n",
         {{1, {"cislo", "x"}}}},
        {"empty fields", ",,\r\n\"\",x,\r\n", {{1, {"", "", ""}}, {2, {"", "x", ""}}}},
        {"empty lines skipped", "\r\na\r\n\n\r\nb\r\n", {{2, {"a"}}, {5, {"b"}}}},
        {"quoted comma and quote", "\"a,b\",\"say \"\"hi\"\"\"\r\n", {{1, {"a,b", "say \"hi\""}}}},
        {"line breaks inside quotes count lines",
         "\"one\r\ntwo\nthree\",x\r\nnext\r\n",
         {{1, {"one\r\ntwo\nthree", "x"}}, {4, {"next"}}}},
        {"spaces are part of a field", " a , b \r\n", {{1, {" a ", " b "}}}},
        {"UTF-8 kept as is",
         "Železný pohár,Blátivá cesta – roh,日本,😀\r\n",
         {{1, {"Železný pohár", "Blátivá cesta – roh", "日本", "😀"}}}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TZdbCsvRecord> records = ZdbReadCsv(c.text, "t.csv");
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].Line, c.records[i].first);
            EXPECT_EQ(records[i].Fields, c.records[i].second);
        }
    }
}

TEST(ZdbCsvTest, MalformedRecordsNameTheirLine) {
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"a\r\n\"open,b\r\nc\r\n", "t.csv line 2: a quoted field is not closed"},
        {"a\r\nb\"c\r\n",
         "t.csv line 2: a double quote inside a field that does not start with one"},
        {"a\r\n\"b\"c,d\r\n",
         "t.csv line 2: a closing double quote not followed by a comma or the line end"},
        {"a\r\nb\rc\r\n", "t.csv line 2: a carriage return without a line feed"},
        {"a\r\n\"x\ny\"\r\nok,\xC3\r\n", "t.csv line 4: the text is not valid UTF-8"},
        {"\xC0\xAF\r\n", "t.csv line 1: the text is not valid UTF-8"},         // overlong '/'
        {"\xED\xA0\x80\r\n", "t.csv line 1: the text is not valid UTF-8"},     // a surrogate
        {"\xF4\x90\x80\x80\r\n", "t.csv line 1: the text is not valid UTF-8"}, // above U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadError(c.text), c.message) << c.text;
}

// The writer must quote fields that hold commas, quotes, CR or LF, and keep surrounding spaces, so
// that reading returns the same fields.
TEST(ZdbCsvTest, WrittenLinesReadBackTheSame) {
    const std::vector<TFields> rows = {
        {"plain", "", "a,b", "\"quoted\"", "two\r\nlines", "lf\nonly", "cr\ronly", " spaced "},
        {"Železný pohár", "😀", ","},
        {""},
    };
    std::string text;
    for (const TFields& row : rows)
        text += ZdbCsvLine(row);
    EXPECT_EQ(ZdbCsvLine({"a", "b,c", "d\"e"}), "a,\"b,c\",\"d\"\"e\"\r\n");
    const std::vector<TZdbCsvRecord> records = ZdbReadCsv(text, "t.csv");
    // A record of one empty field is an empty line, which reading skips.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Fields, rows[0]);
    EXPECT_EQ(records[1].Fields, rows[1]);
}

const std::string kHeader = "cislo,grafika,jmeno,script,kategorie,podkategorie,file\r\n";

TEST(ZdbItemsCsvTest, ReadsItemsAndWritesThemBack) {
    const std::string text = kHeader +
                             "9,Art,Železný pohár,i_cup_iron,Dekorace,Trofeje,pictures/a.bmp\r\n"
                             "0,,\"Meč, \"\"dlouhý\"\"\",s,,,\r\n"
                             "2147483647,Gump,x,y,z,w,B.PNG\r\n";
    const std::vector<TZdbItem> items = ZdbReadItemsCsv(text);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Line, 2);
    EXPECT_EQ(items[0].Record.Cislo, 9);
    EXPECT_EQ(items[0].Record.Grafika, "Art");
    EXPECT_EQ(items[0].Record.Jmeno, "Železný pohár");
    EXPECT_EQ(items[0].Record.Script, "i_cup_iron");
    EXPECT_EQ(items[0].Record.Kategorie, "Dekorace");
    EXPECT_EQ(items[0].Record.Podkategorie, "Trofeje");
    EXPECT_EQ(items[0].File, "pictures/a.bmp");
    EXPECT_EQ(items[1].Record.Jmeno, "Meč, \"dlouhý\"");
    EXPECT_EQ(items[1].Record.Grafika, "");
    EXPECT_EQ(items[1].File, "");
    EXPECT_EQ(items[2].Record.Cislo, 2147483647);

    std::string written = ZdbItemsCsvHeader() + "\r\n";
    for (const TZdbItem& item : items)
        written += ZdbItemsCsvLine(item);
    // Writing back must reproduce the text byte for byte, so the writer quotes only where needed,
    // as the Meč row shows.
    EXPECT_EQ(written, text);
}

TEST(ZdbItemsCsvTest, BadLinesAreRefusedByNumber) {
    // 61 is one over the 60 allowed for jmeno.
    const std::string longName(61, 'x');
    const std::string longWide = std::string(30, 'a') + "😀"; // 32 UTF-16 units
    const struct {
        std::string lines;
        const char* message;
    } cases[] = {
        {"1,Art,a,b,c,d\r\n", "items.csv line 3: 6 fields instead of 7"},
        {"1,Art,a,b,c,d,e.png,f\r\n", "items.csv line 3: 8 fields instead of 7"},
        {"x1,Art,a,b,c,d,\r\n",
         "items.csv line 3: cislo 'x1' is not a whole number from 0 to 2147483647"},
        {"-1,Art,a,b,c,d,\r\n",
         "items.csv line 3: cislo '-1' is not a whole number from 0 to 2147483647"},
        {"2147483648,Art,a,b,c,d,\r\n",
         "items.csv line 3: cislo '2147483648' is not a whole number from 0 to 2147483647"},
        {",Art,a,b,c,d,\r\n",
         "items.csv line 3: cislo '' is not a whole number from 0 to 2147483647"},
        {" 1,Art,a,b,c,d,\r\n",
         "items.csv line 3: cislo ' 1' is not a whole number from 0 to 2147483647"},
        {"1,tile,a,b,c,d,\r\n", "items.csv line 3: grafika 'tile' is not Tile, Art, Gump or empty"},
        {"1,Art," + longName + ",b,c,d,\r\n",
         "items.csv line 3: jmeno is longer than 60 characters"},
        {"1,Art,a,b," + longWide + ",d,\r\n",
         "items.csv line 3: kategorie is longer than 30 characters"},
        {"1,Art,a,\"b\0c\",c,d,\r\n"s, "items.csv line 3: script holds a zero character"},
        {"1,Art,a,b,c,d,p/x.tif\r\n",
         "items.csv line 3: file 'p/x.tif' has the extension '.tif'; a picture must be .bmp, .jpg, "
         ".gif or .png"},
        {"1,Art,a,b,c,d,p.png/x\r\n",
         "items.csv line 3: file 'p.png/x' has no extension; a picture must be .bmp, .jpg, .gif "
         "or .png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemsError(kHeader + "1,Art,ok,ok,ok,ok,a.png\r\n" + c.lines), c.message)
            << c.lines;
}

// The header must match exactly in case and field count. An empty text or blank lines alone are
// refused as a missing header.
TEST(ZdbItemsCsvTest, TheHeaderMustBeExact) {
    const std::string expected = "items.csv line 1: the header must be "
                                 "cislo,grafika,jmeno,script,kategorie,podkategorie,file";
    const char* texts[] = {"", "\r\n\r\n", "cislo,grafika,jmeno,script,kategorie,podkategorie\r\n",
                           "Cislo,grafika,jmeno,script,kategorie,podkategorie,file\r\n",
                           "1,Art,a,b,c,d,e.png\r\n"};
    for (const std::string text : texts)
        EXPECT_EQ(ItemsError(text), expected) << text;
    // A byte order mark before the header is accepted, and a header alone gives no items.
    EXPECT_EQ(ZdbReadItemsCsv("\xEF\xBB\xBF" + kHeader).size(), 0u);
}

} // namespace
