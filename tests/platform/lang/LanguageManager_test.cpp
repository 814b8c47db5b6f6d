/*
 * Exercises translations read from .lng files and the manager that switches between them.
 * TTranslation::Load parses one file. TLanguageManager keeps the built-in constants from
 * SetDefaultConstants plus registered translations. TLanguageController holds a form's bound texts
 * and callbacks, which the manager re-runs on a language switch. Each test writes its files into a
 * fresh temporary folder through the fixture, and the manager starts with three built-in
 * constants.
 */
#include "platform/component/Exception.h"
#include "platform/lang/LanguageController.h"
#include "platform/lang/LanguageManager.h"
#include "platform/lang/Translation.h"
#include "platform/os/TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Escapes in the file: "\n" becomes a line break and "\\" a single backslash, while "\t" is kept
// as written. The quotes around the GroupBox1 text keep its blanks.
constexpr const char* EnglishLng = "[Language]\n"
                                   "Id=1033\n"
                                   "Name=English\n"
                                   "[Constants]\n"
                                   "show=All\n"
                                   "text_id=ID:\n"
                                   "[FormHlavni]\n"
                                   "Caption=Orlivo Database\n"
                                   "GroupBox1.Caption=\" Search : \"\n"
                                   "TlHledej.Caption=Search\n"
                                   "Memo1.Lines=first\\nsecond \\\\ \\t\n";

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager_.SetDefaultConstants(
            {{"show", "Všechno"}, {"text_id", "ID:"}, {"error1", "Chyba"}});
    }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        // Creates subfolders, so names such as "Lang/sub/Slovak.lng" can be written.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    TTestTempDir temp_;
    fs::path dir_ = temp_.Path();
    TLanguageManager manager_;
};

TEST_F(LanguageTest, TranslationFileIsParsed) {
    const auto translation = TTranslation::Load(Write("English.lng", EnglishLng));
    ASSERT_TRUE(translation);
    EXPECT_EQ(translation->LanguageId(), 1033);
    EXPECT_EQ(translation->LanguageName(), "English");
    // Section and key lookups ignore letter case. A name missing from the file gives nullptr, not
    // the built-in text.
    ASSERT_TRUE(translation->Constant("SHOW"));
    EXPECT_EQ(*translation->Constant("SHOW"), "All");
    EXPECT_EQ(translation->Constant("error1"), nullptr);
    ASSERT_TRUE(translation->Text("formhlavni", "groupbox1.caption"));
    EXPECT_EQ(*translation->Text("formhlavni", "groupbox1.caption"), " Search : ");
    EXPECT_EQ(*translation->Text("FormHlavni", "Memo1.Lines"), "first\nsecond \\ \\t");
    EXPECT_EQ(translation->Text("FormOProgramu", "Caption"), nullptr);
    EXPECT_EQ(translation->Text("FormHlavni", "TlArt.Caption"), nullptr);
}

TEST_F(LanguageTest, MalformedLinesAreSkippedAndTheRestIsRead) {
    // The line without '=', the nameless line, and the broken header with everything under it are
    // dropped, while error1 between them is still read.
    const auto translation = TTranslation::Load(Write("Broken.lng", "[Language]\n"
                                                                    "Id=1033\n"
                                                                    "[Constants]\n"
                                                                    "show All without equals\n"
                                                                    "=no name\n"
                                                                    "error1=Fill in everything!\n"
                                                                    "[FormHlavni\n"
                                                                    "Caption=lost\n"));
    ASSERT_TRUE(translation);
    EXPECT_EQ(translation->Constant("show"), nullptr);
    EXPECT_EQ(*translation->Constant("error1"), "Fill in everything!");
    EXPECT_EQ(translation->Text("FormHlavni", "Caption"), nullptr);
}

TEST_F(LanguageTest, FilesWithoutAValidLanguageIdAreNotTranslations) {
    // A file counts as a translation only with a [Language] section whose Id is a whole number.
    // Zero and 65536 are refused along with text, trailing junk, a missing Id and a missing
    // header.
    const std::map<std::string, std::string> cases = {
        {"no header", "[Constants]\nshow=All\n"},
        {"no id", "[Language]\nName=English\n"},
        {"text id", "[Language]\nId=English\n"},
        {"trailing junk", "[Language]\nId=1033x\n"},
        {"zero", "[Language]\nId=0\n"},
        {"too large", "[Language]\nId=65536\n"},
        {"empty file", ""},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(TTranslation::Load(Write("x.lng", text)));
    }
    // A file that does not exist gives no translation either.
    EXPECT_FALSE(TTranslation::Load((dir_ / "missing.lng").string()));
}

TEST_F(LanguageTest, ConstantsIgnoreLetterCaseAndUnknownNamesRaise) {
    EXPECT_EQ(manager_.Constant("Error1"), "Chyba");
    EXPECT_EQ(manager_.Constant("ERROR1"), "Chyba");
    // An unknown name raises Exception with the name quoted in the message.
    try {
        manager_.Constant("error9");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Constant \"error9\" not found");
    }
}

TEST_F(LanguageTest, SelectingARegisteredLanguageTranslatesConstants) {
    ASSERT_TRUE(manager_.RegisterLangFile(Write("English.lng", EnglishLng)));
    // Switching back to the default id brings back the built-in texts.
    manager_.SetDefaultLanguageId(1029);
    manager_.SetLanguageId(1033);
    EXPECT_EQ(manager_.LanguageId(), 1033);
    EXPECT_EQ(manager_.Constant("Show"), "All");
    EXPECT_EQ(manager_.Constant("error1"), "Chyba"); // not in the file: built-in text
    manager_.SetLanguageId(1029);
    EXPECT_EQ(manager_.LanguageId(), 1029);
    EXPECT_EQ(manager_.Constant("show"), "Všechno");
}

TEST_F(LanguageTest, ConstantsOnlyInTheTranslationDoNotExist) {
    ASSERT_TRUE(manager_.RegisterLangFile(
        Write("English.lng", "[Language]\nId=1033\n[Constants]\nextra=Extra\n")));
    manager_.SetLanguageId(1033);
    // Only names the built-in constants define can be looked up; a translation cannot add new
    // ones.
    EXPECT_THROW(manager_.Constant("extra"), Exception);
}

TEST_F(LanguageTest, UnregisteredLanguageKeepsBuiltInTexts) {
    manager_.SetDefaultLanguageId(1029);
    manager_.SetLanguageId(1033);
    // An id with no registered file is ignored, and the default id stays current.
    EXPECT_EQ(manager_.LanguageId(), 1029);
    EXPECT_EQ(manager_.Constant("show"), "Všechno");
}

TEST_F(LanguageTest, ScanRegistersMatchingFilesOfTheFolderOnly) {
    Write("Lang/English.lng", EnglishLng);
    Write("Lang/GERMAN.LNG", "[Language]\nId=1031\n");
    Write("Lang/Czech.lng", "no header at all\n");
    Write("Lang/French.lng.bak", "[Language]\nId=1036\n");
    Write("Lang/Polish.txt", "[Language]\nId=1045\n");
    Write("Lang/sub/Slovak.lng", "[Language]\nId=1051\n");
    fs::create_directories(dir_ / "Lang" / "folder.lng");

    // Only GERMAN.LNG and English.lng count. The pattern ignores case, Czech.lng has no header,
    // .bak and .txt do not match, the subfolder is not searched, and folder.lng is a folder, not a
    // file.
    EXPECT_EQ(manager_.ScanForLangFiles((dir_ / "Lang").string(), "*.lng"), 2);
    EXPECT_TRUE(manager_.IsLanguageRegistered(1033));
    EXPECT_TRUE(manager_.IsLanguageRegistered(1031));
    for (int id : {1036, 1045, 1051})
        EXPECT_FALSE(manager_.IsLanguageRegistered(id)) << id;
}

TEST_F(LanguageTest, MissingFolderRegistersNothing) {
    EXPECT_EQ(manager_.ScanForLangFiles((dir_ / "Lang").string(), "*.lng"), 0);
    Write("NotAFolder", "x");
    // A path naming a file rather than a folder registers nothing either.
    EXPECT_EQ(manager_.ScanForLangFiles((dir_ / "NotAFolder").string(), "*.lng"), 0);
}

TEST_F(LanguageTest, FirstFileOfALanguageWins) {
    Write("Lang/a.lng", "[Language]\nId=1033\n[Constants]\nshow=First\n");
    Write("Lang/b.lng", "[Language]\nId=1033\n[Constants]\nshow=Second\n");
    // The second file with id 1033 is not counted, and its text does not replace the first's.
    EXPECT_EQ(manager_.ScanForLangFiles((dir_ / "Lang").string(), "*.lng"), 1);
    manager_.SetLanguageId(1033);
    EXPECT_EQ(manager_.Constant("show"), "First");
}

TEST_F(LanguageTest, ControllersRetranslateOnEverySwitch) {
    ASSERT_TRUE(manager_.RegisterLangFile(Write("English.lng", EnglishLng)));
    std::map<std::string, std::string> window;
    TLanguageController controller(manager_, "FormHlavni");
    // Bound texts are the fallback: each key keeps its bound text where the current translation
    // has none.
    for (const auto& [key, text] :
         std::map<std::string, std::string>{{"GroupBox1.Caption", " Hledat : "},
                                            {"TlHledej.Caption", "Hledej"},
                                            {"TlArt.Caption", "Art"}})
        controller.Bind(key, text, [&window, key = key](const std::string& t) { window[key] = t; });

    // Translate applies the texts of the current language without a switch; SetLanguageId then
    // re-runs every bound callback.
    controller.Translate();
    EXPECT_EQ(window["GroupBox1.Caption"], " Hledat : ");

    manager_.SetLanguageId(1033);
    EXPECT_EQ(window["GroupBox1.Caption"], " Search : ");
    EXPECT_EQ(window["TlHledej.Caption"], "Search");
    EXPECT_EQ(window["TlArt.Caption"], "Art"); // not in the file

    manager_.SetLanguageId(1029);
    EXPECT_EQ(window["TlHledej.Caption"], "Hledej");
}

TEST_F(LanguageTest, ControllerAndManagerMayEndInEitherOrder) {
    int applied = 0;
    {
        // A controller that ended before the switch gets no callback.
        TLanguageController gone(manager_, "FormOProgramu");
        gone.Bind("Caption", "O programu", [&](const std::string&) { ++applied; });
    }
    manager_.SetLanguageId(1033);
    EXPECT_EQ(applied, 0);

    auto manager = std::make_unique<TLanguageManager>();
    TLanguageController outlives(*manager, "FormOProgramu");
    outlives.Bind("Caption", "O programu", [&](const std::string&) { ++applied; });
    // With the manager gone, Translate applies nothing.
    manager.reset();
    outlives.Translate();
    EXPECT_EQ(applied, 0);
}

TEST_F(LanguageTest, ACallbackEndingAnotherControllerIsSafe) {
    auto second = std::make_unique<TLanguageController>(manager_, "Second");
    TLanguageController first(manager_, "First");
    int secondApplied = 0;
    second->Bind("Caption", "x", [&](const std::string&) { ++secondApplied; });
    // first's callback destroys second while the manager is still running through its controllers.
    first.Bind("Caption", "x", [&](const std::string&) { second.reset(); });
    manager_.SetLanguageId(1029); // second runs before first: registered earlier
    EXPECT_EQ(secondApplied, 1);
    // On the next switch second no longer exists, so its count stays at 1.
    manager_.SetLanguageId(1029);
    EXPECT_EQ(secondApplied, 1);
}

} // namespace
