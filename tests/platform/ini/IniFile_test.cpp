/*
 * Checks the reading side of TIniFile against files written into a fresh temporary folder. It
 * covers key lists in file order, names that ignore case, skipped malformed lines, line-ending and
 * quote handling, a 16384-byte limit on key-name lists, and rereading of the file on each call.
 * Each test writes its own file through the fixture and reads it back through a TIniFile.
 */
#include "platform/ini/IniFile.h"
#include "platform/os/TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& text, const std::string& name = "test.ini") {
        const fs::path path = dir_ / name;
        // Binary mode writes "\r\n" and "\r" exactly as given, with no newline translation.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    static std::vector<std::string> Keys(const TIniFile& ini, const std::string& section) {
        // Seeded with an entry, so a result without it shows that ReadSection replaces the list
        // rather than appending to it.
        std::vector<std::string> keys{"left over"};
        ini.ReadSection(section, keys);
        return keys;
    }

    TTestTempDir temp_;
    fs::path dir_ = temp_.Path();
};

using KeyList = std::vector<std::string>;

TEST_F(IniFileTest, KeysComeInFileOrderAndValuesAreIgnored) {
    const TIniFile ini(Write("[kategorie]\n"
                             "Zbroje=\n"
                             "Zbraně=cokoli\n"
                             "Lektvary = 3\n"
                             "[Zbraně]\n"
                             "Meče=\n"
                             "Sekery=\n"));
    EXPECT_EQ(Keys(ini, "kategorie"), (KeyList{"Zbroje", "Zbraně", "Lektvary"}));
    EXPECT_EQ(Keys(ini, "Zbraně"), (KeyList{"Meče", "Sekery"}));
}

TEST_F(IniFileTest, MissingFileOrSectionGivesEmptyList) {
    const TIniFile missing((dir_ / "none.ini").string());
    EXPECT_TRUE(Keys(missing, "kategorie").empty());
    EXPECT_TRUE(missing.ReadSections().empty());
    EXPECT_EQ(missing.ReadString("kategorie", "Zbrane", "default"), "default");

    const TIniFile ini(Write("[kategorie]\nZbrane=\n"));
    EXPECT_TRUE(Keys(ini, "Sekery").empty());
    EXPECT_FALSE(ini.SectionExists("Sekery"));

    const TIniFile folder(dir_.string()); // a folder is not a readable file
    EXPECT_TRUE(Keys(folder, "kategorie").empty());
}

TEST_F(IniFileTest, NamesIgnoreLetterCaseIncludingAccentedLetters) {
    const TIniFile ini(Write("[ZBRANĚ]\nMeč=dlouhý\n"));
    // Both lookups fold case of accented letters too, and the key comes back spelled as in the
    // file.
    EXPECT_EQ(Keys(ini, "zbraně"), (KeyList{"Meč"}));
    EXPECT_EQ(ini.ReadString("Zbraně", "MEČ", ""), "dlouhý");
}

TEST_F(IniFileTest, MalformedLinesAreSkipped) {
    const TIniFile ini(Write("orphan=before any section\n"
                             "[a]\n"
                             "; a comment=not a key\n"
                             "no equals sign\n"
                             "=empty key\n"
                             "   \n"
                             "good=1\n"
                             "[broken\n"
                             "lost=2\n"
                             "[a]\n"
                             "later=3\n"
                             "GOOD=repeated\n"));
    // "orphan" precedes any section. The ';' line, the line without '=' and "=empty key" are
    // skipped. "[broken" is no header, so "lost" is dropped with it. The second [a] joins the
    // first, and the repeated GOOD is neither listed again nor read over the first value.
    EXPECT_EQ(Keys(ini, "a"), (KeyList{"good", "later"}));
    EXPECT_EQ(ini.ReadString("a", "good", ""), "1");
    EXPECT_EQ(ini.ReadSections(), (KeyList{"a"}));
}

TEST_F(IniFileTest, LineEndingsBomBlanksAndQuotes) {
    // The three leading bytes must not hide the first header. "two" ends with a bare "\r", "[ t ]"
    // is read with its blanks trimmed, and the last line needs no line end.
    const TIniFile ini(Write("\xEF\xBB\xBF[s]\r\n"
                             "  one  =  spaced value  \r\n"
                             "two=\" kept blanks \"\r"
                             "three=\"unbalanced\n"
                             "\t[ t ]\t\n"
                             "four=4"));
    EXPECT_EQ(Keys(ini, "s"), (KeyList{"one", "two", "three"}));
    EXPECT_EQ(ini.ReadString("s", "one", ""), "spaced value");
    EXPECT_EQ(ini.ReadString("s", "two", ""), " kept blanks ");
    EXPECT_EQ(ini.ReadString("s", "three", ""), "\"unbalanced");
    EXPECT_EQ(ini.ReadString("t", "four", ""), "4");
}

TEST_F(IniFileTest, SectionValuesKeepOrderAndAreNotCapped) {
    std::string text = "[big]\n";
    for (int i = 0; i < 3000; ++i)
        text += "key" + std::to_string(i) + "=value" + std::to_string(i) + "\n";
    const TIniFile ini(Write(text));
    // 3000 entries add up to more than 16384 bytes of key names, so the values list has no such
    // stop.
    const auto values = ini.ReadSectionValues("big");
    ASSERT_EQ(values.size(), 3000u);
    EXPECT_EQ(values.front(), (std::pair<std::string, std::string>{"key0", "value0"}));
    EXPECT_EQ(values.back(), (std::pair<std::string, std::string>{"key2999", "value2999"}));
}

// Each name costs its length plus a terminator, the list one more: 16384 bytes in all.
TEST_F(IniFileTest, SectionKeyNamesStopAt16384Bytes) {
    struct Case {
        const char* what;
        std::size_t lastKeyLength; // the key after 163 keys of 99 characters (16300 bytes)
        std::size_t expectedKeys;
    };
    // 163 keys of 99 characters plus terminators take 16300 bytes, leaving 16384 - 1 - 16300 = 83.
    // A last name of 82 characters plus its terminator uses them exactly, while 83 characters do
    // not fit.
    const Case cases[] = {
        {"last key fits exactly", 16384 - 1 - 163 * 100 - 1, 164},
        {"last key one byte too long", 16384 - 1 - 163 * 100, 163},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "[s]\n";
        for (int i = 0; i < 163; ++i) {
            std::string key = std::to_string(i);
            // The number prefix keeps the 163 names distinct.
            key.resize(99, 'k');
            text += key + "=\n";
        }
        text += std::string(c.lastKeyLength, 'z') + "=\n";
        // In the second case "after" would fit in the 83 bytes left, so a count of 163 shows the
        // list stops at the first name that does not fit instead of skipping it.
        text += "after=\n";
        const std::vector<std::string> keys = Keys(TIniFile(Write(text)), "s");
        ASSERT_EQ(keys.size(), c.expectedKeys);
        if (c.expectedKeys == 164)
            EXPECT_EQ(keys.back(), std::string(c.lastKeyLength, 'z'));
        else
            EXPECT_EQ(keys.back().size(), 99u);
    }
}

TEST_F(IniFileTest, FileIsReadAnewOnEveryCall) {
    const std::string path = Write("[s]\na=\n");
    const TIniFile ini(path);
    EXPECT_EQ(Keys(ini, "s"), (KeyList{"a"}));
    // Written over the same path after the first read.
    Write("[s]\nb=\n");
    EXPECT_EQ(Keys(ini, "s"), (KeyList{"b"}));
}

} // namespace
