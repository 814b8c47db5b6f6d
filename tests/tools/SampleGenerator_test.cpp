// orlivo-sample run as a child process: its items.csv and pictures checked with plain file reads.
#include "client/ItemTable.h"
#include "platform/os/TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the file in binary mode, so CRLF pairs and picture bytes reach the checks unchanged.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The child's exit code goes in status, which stays -1 when std::system fails or the child ends
// without a normal exit (for example, killed by a signal). The child's standard error goes in err.
struct TRun {
    int status = -1;
    std::string err;
};

// Runs build/bin/orlivo-sample (beside this test program); arguments come from the test itself.
TRun RunSample(const std::vector<std::string>& args, const TTestTempDir& scratch) {
    // The program is looked up beside the running test binary through /proc/self/exe. Each part of
    // the command is wrapped in single quotes so the shell passes spaces and UTF-8 in paths as one
    // argument.
    std::string command =
        "'" + (fs::read_symlink("/proc/self/exe").parent_path() / "orlivo-sample").string() + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    // Standard output and error go to files in scratch, and standard input is /dev/null so the
    // child never waits on the terminal. Each run overwrites the previous run's files.
    command += " >'" + scratch.File("run.out") + "' 2>'" + scratch.File("run.err") + "' </dev/null";
    const int raw = std::system(command.c_str());
    TRun run;
    // WIFEXITED and WEXITSTATUS decode the wait status that std::system returns on POSIX.
    if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    run.err = ReadBytes(scratch.File("run.err"));
    return run;
}

// RFC 4180: CRLF line ends, quoted fields with doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    // This is a state machine over the bytes. A quote opens a quoted field only when the field is
    // still empty. Inside quotes, a doubled quote adds one quote and skips the second one, and a
    // single quote closes the field. A comma ends a field, and CRLF ends a row. For example,
    // "a""b",c followed by CRLF gives the row {a"b, c}.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            ++i;
        } else {
            // A bare LF outside quotes is reported as a failure but kept in the field, so parsing
            // goes on. A CR not followed by LF is also kept as field text.
            EXPECT_NE(c, '\n') << "bare LF in row " << rows.size() + 1;
            field += c;
        }
    }
    // Anything left over means the last line had no CRLF. An empty text passes and gives no rows.
    EXPECT_TRUE(field.empty() && row.empty()) << "the last line has no CRLF";
    return rows;
}

// The number of continuation bytes comes from the lead byte's top bits: 0xxxxxxx takes none,
// 110xxxxx one, 1110xxxx two and 11110xxx three. Any other lead byte fails. Each continuation byte
// must match 10xxxxxx. For example, C3 A9 has C3>>5 == 6, so one extra byte, and A9>>6 == 2
// passes.
bool ValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80         ? 0
                          : (c >> 5) == 6  ? 1
                          : (c >> 4) == 14 ? 2
                          : (c >> 3) == 30 ? 3
                                           : -1;
        // This catches a sequence cut off at the end of the text. A lone C3 as the last byte
        // leaves size - i == 1, which is <= 1, so the function returns false.
        if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += 1 + extra;
    }
    return true;
}

// Offsets past the end read as 0. A short file therefore yields width or height 0, which fails the
// size checks instead of reading out of bounds.
unsigned Byte(const std::string& b, std::size_t at) {
    return at < b.size() ? static_cast<unsigned char>(b[at]) : 0;
}
// Little-endian: bytes 2C 01 give 0x012C = 300.
unsigned Le16(const std::string& b, std::size_t at) {
    return Byte(b, at) | Byte(b, at + 1) << 8;
}
// Big-endian: bytes 01 2C give 300.
unsigned Be16(const std::string& b, std::size_t at) {
    return Byte(b, at) << 8 | Byte(b, at + 1);
}
std::uint32_t Le32(const std::string& b, std::size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}
std::uint32_t Be32(const std::string& b, std::size_t at) {
    return Be16(b, at) << 16 | Be16(b, at + 2);
}

// For an extension not handled by ReadPicture, all three fields keep these defaults, so the row's
// checks fail.
struct TPicture {
    bool magicMatches = false;
    int width = 0;
    int height = 0;
};

// Checks the file's signature against its extension and reads the size from its header.
TPicture ReadPicture(const std::string& bytes, const std::string& extension) {
    TPicture picture;
    // In PNG, the signature is followed by the IHDR chunk, whose width and height are big-endian
    // at offsets 16 and 20.
    if (extension == ".png") {
        picture.magicMatches = bytes.rfind("\x89PNG\r\n\x1A\n", 0) == 0;
        picture.width = static_cast<int>(Be32(bytes, 16));
        picture.height = static_cast<int>(Be32(bytes, 20));
    } else if (extension == ".gif") {
        // Besides the header, GIF must end with the ';' trailer, so a truncated file fails. The
        // logical screen size is little-endian at offsets 6 and 8.
        picture.magicMatches =
            bytes.rfind("GIF89a", 0) == 0 && !bytes.empty() && bytes.back() == ';';
        picture.width = static_cast<int>(Le16(bytes, 6));
        picture.height = static_cast<int>(Le16(bytes, 8));
    } else if (extension == ".bmp") {
        // The BMP file-size field at offset 2 must equal the actual length. The height at offset
        // 22 is negative for top-down images, hence std::abs.
        picture.magicMatches = bytes.rfind("BM", 0) == 0 && Le32(bytes, 2) == bytes.size();
        picture.width = static_cast<int>(Le32(bytes, 18));
        picture.height = std::abs(static_cast<int>(Le32(bytes, 22)));
    } else if (extension == ".jpg") {
        picture.magicMatches = bytes.rfind("\xFF\xD8\xFF", 0) == 0;
        // This walks the JPEG segments from offset 2. Each segment must start with 0xFF and is
        // skipped by 2 plus its big-endian length. The walk stops at a C0, C1 or C2 frame header,
        // where height and width follow the length and precision bytes. The at + 9 bound keeps at
        // + 8 inside the file. Anything else ends the walk with size 0.
        for (std::size_t at = 2; at + 9 < bytes.size() && Byte(bytes, at) == 0xFF;
             at += 2 + Be16(bytes, at + 2)) {
            const unsigned marker = Byte(bytes, at + 1);
            if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
                picture.height = static_cast<int>(Be16(bytes, at + 5));
                picture.width = static_cast<int>(Be16(bytes, at + 7));
                break;
            }
        }
    }
    return picture;
}

// Gives lowercase hex padded to at least four digits: 255 becomes "00ff", 0xC000 becomes "c000",
// and 0x12345 stays "12345".
std::string Hex(int value) {
    std::ostringstream text;
    text << std::hex << value;
    std::string digits = text.str();
    return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

class SampleGeneratorTest : public ::testing::Test {
protected:
    // The file starts with a UTF-8 byte order mark and uses CRLF line ends, so the generator must
    // accept both.
    void SetUp() override {
        // Shaped like the shipped file: one category that has no subcategories (it can hold no
        // item) and one subcategory that the generator has no words for.
        std::ofstream(categories)
            << "\xEF\xBB\xBF[kategorie]\r\nZbraně=\r\nPrázdná=\r\nRůzné=\r\nLektvary=\r\n\r\n"
               "[Zbraně]\r\nMeče=\r\nLuky=\r\n[Různé]\r\nOstatní věci=\r\n"
               "[Lektvary]\r\nLéčivé=\r\nJedy=\r\n";
    }

    // Every run of a test shares the fixture's dir, so its run.out and run.err are overwritten
    // each time.
    TRun Generate(const std::string& folder, int count, int seed) {
        return RunSample({folder, "--count", std::to_string(count), "--seed", std::to_string(seed),
                          "--categories", categories},
                         dir);
    }

    TTestTempDir dir;
    std::string categories = dir.File("orlivocats.ini");
    // Prázdná has no subcategories and so appears in no pair. Every other pair from SetUp is
    // listed, and the test expects each one to be used.
    const std::set<std::pair<std::string, std::string>> pairs{{"Zbraně", "Meče"},
                                                              {"Zbraně", "Luky"},
                                                              {"Různé", "Ostatní věci"},
                                                              {"Lektvary", "Léčivé"},
                                                              {"Lektvary", "Jedy"}};
};

TEST_F(SampleGeneratorTest, WritesACatalogueTheImportCanRead) {
    const std::string out = dir.File("sample");
    const TRun run = Generate(out, 120, 5);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::string csv = ReadBytes(out + "/items.csv");
    EXPECT_TRUE(ValidUtf8(csv));
    const auto rows = ParseCsv(csv);
    // 120 items plus the header row.
    ASSERT_EQ(rows.size(), 121u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"cislo", "grafika", "jmeno", "script", "kategorie",
                                                 "podkategorie", "file"}));

    std::set<int> numbers;
    std::set<std::string> scripts;
    std::map<std::string, int> kinds;
    std::map<std::string, std::set<std::string>> formats; // kind -> extensions
    std::set<std::pair<std::string, std::string>> usedPairs;
    std::set<std::pair<int, int>> tileSizes;
    bool smallest = false, largest = false;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        SCOPED_TRACE("row " + std::to_string(r));
        ASSERT_EQ(row.size(), 7u);
        const int cislo = std::stoi(row[0]);
        // Converting the number back rejects leading zeros, signs and trailing text: "007" parses
        // to 7, and "7" != "007".
        EXPECT_EQ(row[0], std::to_string(cislo));
        EXPECT_TRUE(numbers.insert(cislo).second) << "cislo " << cislo << " twice";
        const std::string& kind = row[1];
        ++kinds[kind];
        // Gump numbers start at 0xC000, and every other kind must fall in 1..0x3FFF.
        if (kind == "Gump")
            EXPECT_GE(cislo, 0xC000);
        else
            EXPECT_TRUE(cislo >= 1 && cislo <= 0x3FFF) << cislo;
        EXPECT_FALSE(row[2].empty());
        EXPECT_TRUE(scripts.insert(row[3]).second) << "script " << row[3] << " twice";
        EXPECT_TRUE(pairs.count({row[4], row[5]})) << row[4] << " / " << row[5];
        usedPairs.insert({row[4], row[5]});

        const std::string& file = row[6];
        const std::string extension = fs::path(file).extension().string();
        std::string folder = kind;
        // The folder is the kind with its first ASCII letter lowercased, so for Art with cislo 255
        // and .png the expected path is pictures/art/00ff.png.
        folder[0] = static_cast<char>(folder[0] - 'A' + 'a');
        EXPECT_EQ(file, "pictures/" + folder + "/" + Hex(cislo) + extension);
        formats[kind].insert(extension);
        const TPicture picture = ReadPicture(ReadBytes(out + "/" + file), extension);
        EXPECT_TRUE(picture.magicMatches) << file;
        EXPECT_TRUE(picture.width >= 44 && picture.width <= 400) << file << " " << picture.width;
        EXPECT_TRUE(picture.height >= 44 && picture.height <= 300) << file << " " << picture.height;
        if (kind == "Tile") tileSizes.insert({picture.width, picture.height});
        // Both extreme sizes, 44x44 and 400x300, must appear at least once in the 120 pictures.
        smallest = smallest || (picture.width == 44 && picture.height == 44);
        largest = largest || (picture.width == 400 && picture.height == 300);
    }
    // These exact counts hold for seed 5 and 120 items. Every kind must also use all four formats.
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"Art", 72}, {"Tile", 30}, {"Gump", 18}}));
    const std::set<std::string> all{".bmp", ".gif", ".jpg", ".png"};
    for (const auto& [kind, used] : formats)
        EXPECT_EQ(used, all) << kind;
    EXPECT_EQ(usedPairs, pairs);
    // Tiles come only as 44x44 or 44x88.
    EXPECT_EQ(tileSizes, (std::set<std::pair<int, int>>{{44, 44}, {44, 88}}));
    EXPECT_TRUE(smallest);
    EXPECT_TRUE(largest);
}

TEST_F(SampleGeneratorTest, EveryTextFitsItsColumnOfTheItemTable) {
    // Seed 5 drew a 41-character script in 2,000 items of the shipped categories, which the
    // import refused.
    const std::string out = dir.File("sample");
    const TRun run = RunSample({out, "--count", "2000", "--seed", "5", "--categories",
                                std::string(ORLIVO_DATA_DIR) + "/orlivocats.ini"},
                               dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = ParseCsv(ReadBytes(out + "/items.csv"));
    ASSERT_EQ(rows.size(), 2001u);
    // Counts UTF-16 code units. A continuation byte adds 0, an ASCII or lead byte below F0 adds 1,
    // and a four-byte lead adds 2. So "é" counts 1 and "😀" counts 2.
    const auto units = [](const std::string& utf8) {
        size_t n = 0;
        for (unsigned char c : utf8)
            n += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
        return static_cast<int32_t>(n);
    };
    // Maps CSV column indexes to item-table fields, so each text is checked against that column's
    // declared Size.
    const std::pair<size_t, TItemTable::TField> columns[] = {{2, TItemTable::fJmeno},
                                                             {3, TItemTable::fScript},
                                                             {4, TItemTable::fKategorie},
                                                             {5, TItemTable::fPodkategorie}};
    std::set<std::string> scripts;
    for (size_t r = 1; r < rows.size(); ++r) {
        for (const auto& [at, field] : columns)
            EXPECT_LE(units(rows[r][at]), TItemTable::Column(field).Size)
                << "row " << r << ": " << rows[r][at];
        EXPECT_TRUE(scripts.insert(rows[r][3]).second) << "script " << rows[r][3] << " twice";
    }
}

// Two runs with seed 9 must give byte-identical trees, and seed 10 must give a different
// items.csv.
TEST_F(SampleGeneratorTest, TheSameSeedGivesTheSameBytes) {
    const std::string first = dir.File("first"), second = dir.File("second"),
                      other = dir.File("other");
    ASSERT_EQ(Generate(first, 60, 9).status, 0);
    ASSERT_EQ(Generate(second, 60, 9).status, 0);
    ASSERT_EQ(Generate(other, 60, 10).status, 0);

    std::size_t files = 0;
    // Walks the first tree and compares each file with the same relative path under second.
    for (const auto& entry : fs::recursive_directory_iterator(first)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), first);
        SCOPED_TRACE(relative.string());
        EXPECT_EQ(ReadBytes(entry.path()), ReadBytes(fs::path(second) / relative));
        ++files;
    }
    // items.csv plus one picture for each of the 60 items.
    EXPECT_EQ(files, 61u);
    EXPECT_NE(ReadBytes(first + "/items.csv"), ReadBytes(other + "/items.csv"));
}

TEST_F(SampleGeneratorTest, RefusesWhatItCannotDo) {
    // This file lists a category that has no section of subcategories, so it is refused with the
    // same message as a missing file.
    std::ofstream(dir.File("empty.ini")) << "[kategorie]\nZbraně=\n";
    const std::string out = dir.File("out");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{}, 2, "orlivo-sample: no output folder given\n"},
        {{out, "--count", "0"}, 2, "orlivo-sample: --count takes a number from 1 to 200000\n"},
        {{out, "--count", "12x"}, 2, "orlivo-sample: --count takes a number from 1 to 200000\n"},
        {{out, "--seed", "-1"}, 2, "orlivo-sample: --seed takes a non-negative number\n"},
        {{out, "--colour", "red"}, 2, "orlivo-sample: unexpected '--colour'\n"},
        {{out, out}, 2, "orlivo-sample: unexpected '" + out + "'\n"},
        {{out, "--categories", dir.File("missing.ini")},
         1,
         "orlivo-sample: '" + dir.File("missing.ini") +
             "' lists no category with subcategories (section [kategorie])\n"},
        {{out, "--categories", dir.File("empty.ini")},
         1,
         "orlivo-sample: '" + dir.File("empty.ini") +
             "' lists no category with subcategories (section [kategorie])\n"},
    };
    const std::string usage =
        "usage: orlivo-sample OUT_DIR [--count N] [--seed S] [--categories FILE]\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const TRun run = RunSample(c.args, dir);
        EXPECT_EQ(run.status, c.status);
        // Usage errors (status 2) follow their message with the usage line. Failures with status 1
        // print only the message.
        EXPECT_EQ(run.err, c.status == 2 ? c.message + usage : c.message);
        // No case may leave an items.csv behind.
        EXPECT_FALSE(fs::exists(out + "/items.csv"));
    }
}

} // namespace
