// What a connection does with a file that needs repair: the questions, their handlers and the
// repair attempt.
#include "FakeEngine.h"
#include "client/Database.h"
#include "client/Engine.h"

#include <gtest/gtest.h>

namespace {

// Records every question and information text and gives every yes/no question the same answer,
// which is no unless a test sets it.
struct TRecordingPrompts : IZDBPrompts {
    bool AskYesNo(const std::string& question) override {
        questions.push_back(question);
        return answer;
    }
    void ShowInformation(const std::string& text) override { information.push_back(text); }
    std::vector<std::string> questions;
    std::vector<std::string> information;
    bool answer = false;
};

const std::string NotClosed =
    "Database file was not correctly closed last time. Do you want to repair it?";
const std::string OldFormat =
    "Database file you are opening is of old format. It will be converted to the current Zedra "
    "Database format now. It is recommended to make a backup of the database before continuing.";

class RepairOnOpen : public ::testing::Test {
protected:
    // repairNeeded makes every open of the touched file take the repair path.
    RepairOnOpen() {
        engine.SetPrompts(&prompts);
        engineState.repairNeeded = true;
        database = new TZDBDatabase(&owner);
        database->SetName("Database");
        database->SetDatabaseName("kvitems");
        database->SetDatabaseFileName(file);
    }
    // The engine outlives the prompts member, so it is detached here to avoid keeping a dangling
    // pointer.
    ~RepairOnOpen() override { engine.SetPrompts(nullptr); }

    // The expected message nests the repair failure inside the conversion failure, each part with
    // its own native error.
    std::string ConversionFailure() const {
        return "Database '" + file + "' cannot be converted to the new format. Database file '" +
               file +
               "' cannot be repaired: database repair is not available - Native error: "
               "20305 - Native error: 20238";
    }

    TFakeEngineState engineState;
    // The fake layer shares engineState, which counts connects and disconnects and sets the format
    // version.
    TZDBEngine engine{std::make_unique<TFakeEngineLayer>(engineState)};
    TRecordingPrompts prompts;
    TTestFolder folder;
    std::string file = folder.Touch("orlivo.zdb");
    TComponent owner;
    TZDBDatabase* database = nullptr;
};

} // namespace

// With no prompts, the question is taken as answered no and the file opens.
TEST_F(RepairOnOpen, TheSilentDefaultAnswerIsNoAndTheFileOpensAsItIs) {
    engine.SetPrompts(nullptr);
    database->Open();
    EXPECT_TRUE(database->Connected());

    database->Close();
    engine.SetPrompts(&prompts);
    database->Open();
    EXPECT_TRUE(database->Connected());
    EXPECT_EQ(prompts.questions, std::vector<std::string>{NotClosed});
    // The single disconnect comes from the Close in this test, since the answer no triggers none.
    EXPECT_EQ(engineState.disconnects, 1);
}

TEST_F(RepairOnOpen, SilentModeNeverAsks) {
    database->SetSilentMode(true);
    // 2.5 is an old format, yet silent mode shows no information and asks no question.
    engineState.formatVersion = 2.5;
    database->Open();
    EXPECT_TRUE(database->Connected());
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_TRUE(prompts.information.empty());
}

TEST_F(RepairOnOpen, AHandlerAnswersInsteadOfTheQuestion) {
    int asked = 0;
    // The handler replaces the question: it is called once with the connection as sender, and its
    // answer no lets the open go ahead.
    database->OnNeedRepair = [&](TComponent* sender, bool& repair) {
        EXPECT_EQ(sender, database);
        ++asked;
        repair = false;
    };
    database->Open();
    EXPECT_TRUE(database->Connected());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(prompts.questions.empty());
}

// Answering yes disconnects the engine session before the repair is tried; the repair fails and
// the connection stays closed.
TEST_F(RepairOnOpen, ARepairThatFailsLeavesTheConnectionClosed) {
    prompts.answer = true;
    EXPECT_EQ(MessageOf<EZDBException>([&] { database->Open(); }), ConversionFailure());
    EXPECT_FALSE(database->Connected());
    EXPECT_EQ(engineState.connects, 1);
    EXPECT_EQ(engineState.disconnects, 1) << "the engine session went before the repair";
}

TEST_F(RepairOnOpen, AnOldFormatIsConvertedAfterTellingTheUser) {
    // An old format shows the information text without asking a question, and the conversion then
    // fails the same way as a refused repair.
    engineState.formatVersion = 2.98;
    EXPECT_EQ(MessageOf<EZDBException>([&] { database->Open(); }), ConversionFailure());
    EXPECT_EQ(prompts.information, std::vector<std::string>{OldFormat});
    EXPECT_TRUE(prompts.questions.empty());
}
