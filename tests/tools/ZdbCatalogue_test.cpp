// zdb catalogue-init, import and export run as child processes on real files: round trips of a
// drawn sample and of hand-made items, and imports refused by a bad line with nothing added.
#include "platform/os/TestTempDir.h"
#include "tools/ZdbRunner.h"
#include "tools/zdb/ZdbCsv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

const std::string kHeader = "cislo,grafika,jmeno,script,kategorie,podkategorie,file\r\n";

// Reads the file through zdb's own reader, so quoting and empty-line skipping follow the same
// rules as import. The header is row 0.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (TZdbCsvRecord& record : ZdbReadCsv(text, "items.csv"))
        rows.push_back(std::move(record.Fields));
    return rows;
}

class ZdbCatalogueTest : public ::testing::Test {
protected:
    // input is fed to the child's standard input, and its output is captured under scratch.
    TZdbRun Run(const std::vector<std::string>& args, const std::string& input = "") {
        return RunZdb(args, input, scratch.Path());
    }

    // Creates missing parent folders and truncates any earlier content, so tests can rewrite
    // items.csv between runs.
    void Write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // Works on whatever db holds at the time, so a test can point db at a second file and
    // initialise that one.
    void InitCatalogue() {
        TZdbRun init = Run({"catalogue-init", db});
        ASSERT_EQ(init.status, 0) << init.err;
        EXPECT_EQ(init.err, "");
    }

    // Exports into a fresh folder and returns its rows, header first.
    std::vector<std::vector<std::string>> Export(const std::string& name) {
        const std::string out = dir.File(name);
        TZdbRun run = Run({"export", db, out});
        EXPECT_EQ(run.status, 0) << run.err;
        return CsvRows(ReadTextFile(out + "/items.csv"));
    }

    // Each exported item equals the imported one, and its picture bytes are the same.
    void ExpectSameItems(const fs::path& from, const std::string& exportName) {
        // Export renames pictures, so the file column is compared only for the header and for
        // items without a picture. Otherwise the picture bytes are compared.
        const auto source = CsvRows(ReadTextFile((from / "items.csv").string()));
        const auto exported = Export(exportName);
        ASSERT_EQ(exported.size(), source.size());
        for (size_t i = 0; i < source.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            ASSERT_EQ(exported[i].size(), 7u);
            for (size_t f = 0; f < 6; ++f)
                EXPECT_EQ(exported[i][f], source[i][f]);
            if (i == 0 || source[i][6].empty()) {
                EXPECT_EQ(exported[i][6], source[i][6]);
                continue;
            }
            EXPECT_EQ(ReadTextFile(dir.File(exportName) + "/" + exported[i][6]),
                      ReadTextFile((from / source[i][6]).string()));
        }
    }

    TTestTempDir scratch; // captured output of the runs
    TTestTempDir dir;
    std::string db = dir.File("orlivo.zdb");
};

TEST_F(ZdbCatalogueTest, ASampleCatalogueSurvivesImportAndExport) {
    const fs::path sample = dir.File("sample");
    const std::string program =
        (fs::read_symlink("/proc/self/exe").parent_path() / "orlivo-sample").string();
    const std::string categories = dir.File("orlivocats.ini");
    Write(categories, "[kategorie]\r\nZbraně=\r\nŠperky=\r\n\r\n[Zbraně]\r\nMeče=\r\n"
                      "Luky=\r\n\r\n[Šperky]\r\nPrsteny=\r\n");
    const std::string command = "'" + program + "' '" + sample.string() +
                                "' --count 120 --seed 7 --categories '" + categories +
                                "' >/dev/null 2>&1 </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    InitCatalogue();
    TZdbRun import = Run({"import", db, sample.string()});
    ASSERT_EQ(import.status, 0) << import.err;
    // The import reports a single summary line on standard output.
    EXPECT_EQ(import.out, "imported 120 items into '" + db + "'\n"); // no progress off a terminal
    ExpectSameItems(sample, "export");

    // The export imports into a fresh catalogue as the same items.
    const fs::path first = dir.File("export");
    // A second catalogue receives the first export, and ExpectSameItems then compares export2
    // against export.
    db = dir.File("second.zdb");
    InitCatalogue();
    ASSERT_EQ(Run({"import", db, first.string()}).status, 0);
    ExpectSameItems(first, "export2");
}

TEST_F(ZdbCatalogueTest, TextsAndPicturesComeBackUnchanged) {
    const fs::path items = dir.File("items");
    std::string pictures[4];
    // The pictures are 1, 70001, 140001 and 210001 bytes, each filled with a pattern that differs
    // by i.
    for (int i = 0; i < 4; ++i) {
        pictures[i].resize(static_cast<size_t>(1 + i * 70000));
        for (size_t b = 0; b < pictures[i].size(); ++b)
            pictures[i][b] = static_cast<char>((b * 7 + b / 251 + i) % 256);
    }
    Write(items / "p/a.bmp", pictures[0]);
    Write(items / "p/b.JPG", pictures[1]);
    Write(items / "p/c d.gif", pictures[2]);
    Write(items / "p/e.png", pictures[3]);
    Write(items / "p/empty.png", "");
    const std::string wide = std::string(58, 'w') + "😀"; // 60 UTF-16 units: the whole width
    // The file mixes an LF line with CRLF lines, and some picture names have an upper-case
    // extension or a space.
    Write(items / "items.csv", "\xEF\xBB\xBF" + kHeader +
                                   "255,Tile,Železný pohár,i_cup_iron,Dekorace,Trofeje,p/a.bmp\n"
                                   "0,Art,\"Meč, \"\"dlouhý\"\"\",s,Zbraně,Meče,p/b.JPG\r\n"
                                   "65535,Gump,日本語 ünïcödé,scr,Šperky,Prsteny,p/c d.gif\r\n" +
                                   "7,," + wide +
                                   ",,,,p/e.png\r\n"
                                   "8,Art,no picture,x,,,\r\n"
                                   "9,Art,picture of no bytes,x,,,p/empty.png\r\n");
    InitCatalogue();
    TZdbRun import = Run({"import", db, items.string()});
    ASSERT_EQ(import.status, 0) << import.err;

    const auto rows = Export("out");
    ASSERT_EQ(rows.size(), 7u);
    // Exported pictures are renamed pictures/<n><original extension>, keeping the extension's
    // case. Here n runs 1 to 6 in file order, with no file for item 8.
    const std::vector<std::vector<std::string>> expected = {
        {"cislo", "grafika", "jmeno", "script", "kategorie", "podkategorie", "file"},
        {"255", "Tile", "Železný pohár", "i_cup_iron", "Dekorace", "Trofeje", "pictures/1.bmp"},
        {"0", "Art", "Meč, \"dlouhý\"", "s", "Zbraně", "Meče", "pictures/2.JPG"},
        {"65535", "Gump", "日本語 ünïcödé", "scr", "Šperky", "Prsteny", "pictures/3.gif"},
        {"7", "", wide, "", "", "", "pictures/4.png"},
        {"8", "Art", "no picture", "x", "", "", ""},
        {"9", "Art", "picture of no bytes", "x", "", "", "pictures/6.png"},
    };
    EXPECT_EQ(rows, expected);
    const std::string out = dir.File("out");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ReadTextFile(out + "/" + expected[i + 1][6]), pictures[i]) << i;
    EXPECT_TRUE(fs::is_regular_file(out + "/pictures/6.png"));
    EXPECT_EQ(fs::file_size(out + "/pictures/6.png"), 0u);
    // Four patterned pictures plus the empty one.
    EXPECT_EQ(std::distance(fs::directory_iterator(out + "/pictures"), fs::directory_iterator()),
              5);
}

// Every picture's pages are reached (shared small pages and large values over page lists) and
// every picture reads back through its blocks' CRCs.
TEST_F(ZdbCatalogueTest, CheckCoversAnImportedCatalogue) {
    // Pictures that share small BLOB pages, and pictures over many pages.
    const fs::path items = dir.File("items");
    std::string csv = kHeader;
    for (int i = 0; i < 40; ++i) {
        // Odd i gives a small picture (i = 1: 510 bytes), and even i a large one (i = 2: 32000
        // bytes).
        std::string picture(static_cast<size_t>(i % 2 ? 500 + i * 10 : 30000 + i * 1000), '\0');
        for (size_t b = 0; b < picture.size(); ++b)
            picture[b] = static_cast<char>((b * 2654435761u + static_cast<size_t>(i)) >> 13);
        Write(items / ("p" + std::to_string(i) + ".png"), picture);
        csv += std::to_string(i) + ",Art,item " + std::to_string(i) + ",s,,,p" + std::to_string(i) +
               ".png\r\n";
    }
    Write(items / "items.csv", csv);
    InitCatalogue();
    ASSERT_EQ(Run({"import", db, items.string()}).status, 0);
    TZdbRun check = Run({"check", db});
    // check must exit 0 on the freshly imported catalogue.
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST_F(ZdbCatalogueTest, ABadLineAddsNothing) {
    const fs::path items = dir.File("items");
    Write(items / "a.png", "first");
    Write(items / "b.gif", "second");
    Write(items / "c.tif", "third");
    // These two items are imported once. Every refused import below must leave them as the only
    // items.
    const std::string good = "1,Art,a,a,,,a.png\r\n2,Tile,b,b,,,b.gif\r\n";
    InitCatalogue();
    Write(items / "items.csv", kHeader + good);
    ASSERT_EQ(Run({"import", db, items.string()}).status, 0);

    const struct {
        std::string lines;
        std::string message;
    } cases[] = {
        {"3,Art,c,c,,,c.tif\r\n", "items.csv line 4: file 'c.tif' has the extension '.tif'; a "
                                  "picture must be .bmp, .jpg, .gif or .png"},
        {"3,Art,c,c,,,missing.png\r\n", "items.csv line 4: picture 'missing.png' does not exist"},
        {"3,Art,c,c,,,../b.gif\r\n",
         "items.csv line 4: picture '../b.gif' is not a path inside the folder of items.csv"},
        {"3,Art,c,c,,," + dir.File("items/a.png") + "\r\n",
         "items.csv line 4: picture '" + dir.File("items/a.png") +
             "' is not a path inside the folder of items.csv"},
        {"3,Art,c,c,,,a.png\r\nx,Art,d,d,,,\r\n",
         "items.csv line 5: cislo 'x' is not a whole number from 0 to 2147483647"},
        {"3,Art,\"c\r\n", "items.csv line 4: a quoted field is not closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Write(items / "items.csv", kHeader + good + c.lines);
        TZdbRun refused = Run({"import", db, items.string()});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        // A refusal prints nothing on standard output and one "zdb: " line on standard error.
        EXPECT_EQ(refused.err, "zdb: " + c.message + "\n");
    }
    // Only the first import's two items are there.
    const auto rows = Export("out");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], "1");
    EXPECT_EQ(rows[2][0], "2");
}

TEST_F(ZdbCatalogueTest, AnEncryptedCatalogueTakesItsPasswordFromStandardInput) {
    const fs::path items = dir.File("items");
    Write(items / "a.png", "\x89PNG picture bytes");
    Write(items / "items.csv", kHeader + "12,Art,Šifra,s,,,a.png\r\n");
    // The password is read as one line from standard input.
    TZdbRun init = Run({"catalogue-init", db, "--cipher", "1", "--password-stdin"}, "tajné\n");
    ASSERT_EQ(init.status, 0) << init.err;
    // Nothing of the password reaches the file in clear.
    EXPECT_EQ(ReadTextFile(db).find("tajné"), std::string::npos);

    // A password that differs by one letter is refused.
    TZdbRun wrong = Run({"import", db, items.string(), "--password-stdin"}, "tajne\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("30445"), std::string::npos) << wrong.err;
    TZdbRun none = Run({"import", db, items.string()});
    EXPECT_EQ(none.status, 1) << "no password, no import";

    TZdbRun import = Run({"import", db, items.string(), "--password-stdin"}, "tajné\n");
    ASSERT_EQ(import.status, 0) << import.err;
    // A CRLF line end after the password is accepted too.
    TZdbRun exported = Run({"export", db, dir.File("out"), "--password-stdin"}, "tajné\r\n");
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(CsvRows(ReadTextFile(dir.File("out/items.csv")))[1],
              (std::vector<std::string>{"12", "Art", "Šifra", "s", "", "", "pictures/1.png"}));
    EXPECT_EQ(ReadTextFile(dir.File("out/pictures/1.png")), "\x89PNG picture bytes");

    // A cipher without --password-stdin is a usage error, and no file is created.
    TZdbRun cipherAlone = Run({"catalogue-init", dir.File("other.zdb"), "--cipher", "1"});
    EXPECT_EQ(cipherAlone.status, 2);
    EXPECT_FALSE(fs::exists(dir.File("other.zdb")));
}

TEST_F(ZdbCatalogueTest, RefusalsOfTheCommands) {
    InitCatalogue();
    TZdbRun again = Run({"catalogue-init", db});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "zdb: '" + db + "' already exists\n");

    // A folder without items.csv is refused with the full path of the missing file.
    TZdbRun noCsv = Run({"import", db, dir.File("nowhere")});
    EXPECT_EQ(noCsv.status, 1);
    EXPECT_EQ(noCsv.err, "zdb: cannot read '" + dir.File("nowhere") + "/items.csv'\n");

    fs::create_directories(dir.File("full"));
    Write(dir.File("full/keep.txt"), "mine");
    // Export refuses a non-empty folder and leaves its file untouched.
    TZdbRun full = Run({"export", db, dir.File("full")});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "zdb: '" + dir.File("full") + "' is not empty\n");
    EXPECT_EQ(ReadTextFile(dir.File("full/keep.txt")), "mine");

    // The output folder is missing, so this is a usage error with status 2.
    TZdbRun usage = Run({"import", db});
    EXPECT_EQ(usage.status, 2);
}

} // namespace
