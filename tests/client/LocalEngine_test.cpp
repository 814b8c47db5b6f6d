// Connections on real database files through this process's own engine.
#include "FakeEngine.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/LocalEngineLayer.h"
#include "client/Session.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Members are destroyed in reverse declaration order. The owner and its connections therefore go
// first, then the folder, and the engine last.
class LocalEngine : public ::testing::Test {
protected:
    // The connection gets databaseName as its alias and a file inside the test folder. It is owned
    // by the fixture's owner and is not opened here.
    TZDBDatabase* NewDatabase(const std::string& databaseName, const std::string& fileName,
                              const std::string& password = "") {
        auto* database = new TZDBDatabase(&owner);
        database->SetName("Database");
        database->SetDatabaseName(databaseName);
        database->SetDatabaseFileName(folder.File(fileName));
        database->SetPassword(password);
        return database;
    }
    // A new file made through a connection that is freed again.
    void CreateFile(const std::string& fileName, int32_t maxConnections,
                    const std::string& password = "") {
        // The creator lives on the stack with no owner. Its connection is freed when the function
        // returns, so the file is closed before a test opens it.
        TZDBDatabase creator(nullptr);
        creator.SetDatabaseName("creator");
        creator.SetDatabaseFileName(folder.File(fileName));
        creator.SetMaxConnections(maxConnections);
        creator.SetPassword(password);
        creator.CreateDatabase();
    }
    // Database data objects of the process: MEMORY, TEMP and one per open file.
    int OpenDatabases() {
        // The cast relies on the engine running its local layer, which keeps one data object per
        // open file.
        return static_cast<TZDBLocalEngineLayer*>(engine.Layer())->Databases().Count();
    }

    TZDBEngine engine;
    TTestFolder folder;
    TComponent owner;
};

} // namespace

TEST_F(LocalEngine, AConnectionOpensARealFileAndTakesItsSettings) {
    CreateFile("orlivo.zdb", 3);
    TZDBDatabase* database = NewDatabase("kvitems", "orlivo.zdb");
    // Before opening, the connection reports its own default of 500. After Open it reports the 3
    // stored in the file, and the count of open database objects rises from 2 to 3.
    EXPECT_EQ(database->MaxConnections(), 500);
    database->Open();
    EXPECT_TRUE(database->Connected());
    EXPECT_EQ(database->MaxConnections(), 3);
    EXPECT_EQ(database->PageSize(), 4096);
    EXPECT_FALSE(database->ReadOnly());
    EXPECT_EQ(OpenDatabases(), 3);

    // The vector starts with "x" to show that GetTableNames replaces its contents rather than
    // appending to them.
    std::vector<std::string> names{"x"};
    database->GetTableNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(database->TableExists("kvitems"));

    // Committing outside a transaction raises an engine error. A started transaction then commits
    // and ends.
    EXPECT_EQ(MessageOf<EZDBException>([&] { database->Commit(false); }),
              "Database is not in transaction. Cannot perform operation - Native error: 20229");
    database->StartTransaction();
    database->Commit(true);
    EXPECT_FALSE(database->InTransaction());

    database->Close();
    // Closing the only connection to the file removes its data object again.
    EXPECT_EQ(OpenDatabases(), 2);
}

TEST_F(LocalEngine, WithoutKeepConnectionTheLastUserClosesAndTheNextReopens) {
    CreateFile("orlivo.zdb", 1);
    TZDBDatabase* database = NewDatabase("kvitems", "orlivo.zdb");
    // Without KeepConnection, the connection closes once its last dataset closes.
    database->SetKeepConnection(false);
    database->Open();
    std::vector<std::string> log;
    TFakeDataSet query("query", true, log);
    TZDBSession& session = TZDBEngine::DefaultSession();
    query.Open(session, "kvitems", &owner);
    // The dataset finds the connection through its alias in the default session.
    EXPECT_EQ(query.Database(), database);
    query.CloseDataSet();
    EXPECT_FALSE(database->Connected()) << "the application's own open does not count";
    EXPECT_EQ(OpenDatabases(), 2) << "and the file is closed";

    query.Open(session, "kvitems", &owner);
    EXPECT_TRUE(database->Connected());
    EXPECT_EQ(OpenDatabases(), 3);
    query.CloseDataSet();
    EXPECT_FALSE(database->Connected());
}

// In silent mode the password prompt is never called and the open fails at once. Without silent
// mode the prompt supplies a password, and the connection keeps it.
TEST_F(LocalEngine, AWrongPasswordInSilentModeFailsAtOnce) {
    struct TPrompts : IZDBPrompts {
        int asked = 0;
        bool PromptPassword(const std::string&, std::string& password) override {
            ++asked;
            password = "right";
            return true;
        }
    } prompts;
    engine.SetPrompts(&prompts);
    CreateFile("secret.zdb", 5, "right");
    TZDBDatabase* database = NewDatabase("kvitems", "secret.zdb", "wrong");
    database->SetSilentMode(true);
    EXPECT_EQ(MessageOf<EZDBException>([&] { database->Open(); }),
              "Cannot open database because incorrect password - Native error: 30445");
    EXPECT_EQ(prompts.asked, 0);
    EXPECT_EQ(OpenDatabases(), 2);

    database->SetSilentMode(false);
    database->Open();
    EXPECT_TRUE(database->Connected());
    EXPECT_EQ(prompts.asked, 1);
    EXPECT_EQ(database->Password(), "right");
    // The prompts object is local, so the engine must drop it before the test returns.
    engine.SetPrompts(nullptr);
}

TEST_F(LocalEngine, WithMaxConnectionsOpenTheNextMultiUserConnectionFails) {
    // The file allows 2 connections. The third multi-user connection is refused until one of the
    // first two closes.
    CreateFile("shared.zdb", 2);
    std::vector<TZDBDatabase*> connections;
    for (const char* name : {"first", "second", "third"}) {
        connections.push_back(NewDatabase(name, "shared.zdb"));
        connections.back()->SetMultiUser(true);
    }
    connections[0]->Open();
    connections[1]->Open();
    EXPECT_EQ(MessageOf<EZDBException>([&] { connections[2]->Open(); }),
              "Cannot connect session. Maximum connections quantity exceeded or database is "
              "open in single-user mode - Native error: 20094");
    EXPECT_FALSE(connections[2]->Connected());
    connections[0]->Close();
    connections[2]->Open();
    EXPECT_TRUE(connections[2]->Connected());
}

TEST_F(LocalEngine, AFileNotClosedCorrectlyAsksWhetherToRepair) {
    struct TPrompts : IZDBPrompts {
        std::vector<std::string> questions;
        bool AskYesNo(const std::string& question) override {
            questions.push_back(question);
            // Answering no to the repair question still lets the open succeed.
            return false;
        }
    } prompts;
    engine.SetPrompts(&prompts);
    CreateFile("crashed.zdb", 1);
    {
        // A commit that never finished: the header's state byte says 1.
        std::fstream file(folder.File("crashed.zdb"),
                          std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(42);
        file.put(1);
    }
    TZDBDatabase* database = NewDatabase("kvitems", "crashed.zdb");
    database->Open();
    EXPECT_TRUE(database->Connected());
    EXPECT_EQ(prompts.questions,
              std::vector<std::string>{
                  "Database file was not correctly closed last time. Do you want to repair it?"});
    // The prompts object is local, so it is released before the test returns.
    engine.SetPrompts(nullptr);
}

TEST_F(LocalEngine, TheBuiltInMemoryDatabaseNeedsNoFile) {
    TZDBDatabase& memory = TZDBEngine::DefaultSession().OpenDatabase("MEMORY", nullptr);
    EXPECT_TRUE(memory.Connected());
    // The count stays at 2 because MEMORY and TEMP are always counted and no file is opened.
    EXPECT_EQ(OpenDatabases(), 2);
}
