/*
 * Tests how a connection opens, closes, names and shares its engine session, with the engine layer
 * replaced by one that records each session it builds and can refuse a password or fail. Each test
 * builds connections through NewDatabase, owned by one of two components that act as windows. It
 * then reads engineState to see which settings reached the engine and how often it connected or
 * disconnected. Connections join the default session unless given a session name. Datasets are
 * TFakeDataSet objects that take a connection from the session and write their close order into
 * log.
 */
#include "FakeEngine.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/Session.h"
#include "client/SessionList.h"
#include "platform/component/DatabaseError.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Connections with the engine layer replaced by the recording fake.
class DatabaseTest : public ::testing::Test {
protected:
    // Builds a connection on owner, so that owner's loading state decides how duplicate names and
    // deferred connects are handled. The default empty fileName is for connections whose file is
    // set later or whose handle is borrowed.
    TZDBDatabase* NewDatabase(TComponent* owner, const std::string& databaseName,
                              const std::string& fileName = "") {
        auto* database = new TZDBDatabase(owner);
        // The name "Database" becomes the "Database: " prefix of the messages asserted below; with
        // an empty name the prefix is dropped.
        database->SetName("Database");
        database->SetDatabaseName(databaseName);
        database->SetDatabaseFileName(fileName);
        return database;
    }

    TFakeEngineState engineState;
    // The layer keeps a reference to engineState, so engineState is declared first: members are
    // built in declaration order and destroyed in reverse.
    TZDBEngine engine{std::make_unique<TFakeEngineLayer>(engineState)};
    // Read only after engine is built, which the member order ensures.
    TZDBSession& session = TZDBEngine::DefaultSession();
    TTestFolder folder;
    // The file exists on disk, so an open gets past the existence check and reaches the engine.
    std::string file = folder.Touch("orlivo.zdb");
    std::vector<std::string> log;
    // Two owners let the tests check names held across windows and loading that begins and ends
    // per owner.
    TComponent mainWindow;
    TComponent dialog;
};

} // namespace

// Every failure here comes before the engine layer is asked for a session, as the empty created
// list at the end shows.
TEST_F(DatabaseTest, OpenErrorsBeforeTheEngineIsAsked) {
    TZDBDatabase* database = NewDatabase(&mainWindow, "");
    // The missing name is reported first, before any file is looked at.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->Open(); }),
              "Database: Database name missing");
    database->SetName("");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->Open(); }), "Database name missing");

    // A path in the test folder that was never touched, so it does not exist.
    const std::string missing = folder.File("missing.zdb");
    TZDBDatabase* absent = NewDatabase(&mainWindow, "kvitems", missing);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { absent->Open(); }),
              "Database: Database file '" + missing + "' does not exist");
    // The folder itself is refused with the same message, so the check wants a file, not only a
    // path that exists.
    absent->SetDatabaseFileName(folder.File(""));
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { absent->Open(); }),
              "Database: Database file '" + folder.File("") + "' does not exist");

    // The file is still missing, yet Open reports the unknown session name, as an EZDBException
    // with native code 20002, so the session lookup comes first; setting the name alone raised
    // nothing.
    absent->SetSessionName("Reports");
    try {
        absent->Open();
        FAIL();
    } catch (const EZDBException& e) {
        EXPECT_EQ(e.NativeError(), 20002);
        EXPECT_EQ(e.Message(), "Invalid session name 'Reports' - Native error: 20002");
    }
    EXPECT_TRUE(engineState.created.empty());
    EXPECT_FALSE(absent->Connected());
}

TEST_F(DatabaseTest, OpenGivesTheSettingsAndTakesBackWhatTheFileHas) {
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);
    database->SetPassword("pw");
    database->SetMaxConnections(1);
    database->SetExclusive(true);
    database->SetMultiUser(true);
    database->SetPageSize(8192);
    // The session now reports granted instead of what it was given, so every value read back after
    // connecting comes from the engine.
    engineState.grantOverride = true;
    engineState.granted = {"ignored", "ignored", "ignored", 3, 16384, 4, 250, true};
    // Asked before any connection is made.
    EXPECT_EQ(database->CurrentVersion(), "5.11 ");

    database->SetConnected(true);
    ASSERT_TRUE(database->Connected());
    EXPECT_TRUE(session.Active());
    ASSERT_EQ(engineState.created.size(), 1u);
    const TZDBConnectionSettings& given = engineState.created[0];
    EXPECT_EQ(given.DatabaseName, "kvitems");
    EXPECT_EQ(given.DatabaseFileName, file);
    EXPECT_EQ(given.Password, "pw");
    EXPECT_EQ(given.PageSize, 8192);
    EXPECT_EQ(given.MaxConnections, 1);
    EXPECT_TRUE(given.Exclusive);
    EXPECT_TRUE(given.MultiUser);
    // ReadOnly goes to the engine as false yet reads back true below, a value only the granted
    // settings could supply.
    EXPECT_FALSE(given.ReadOnly);

    EXPECT_TRUE(database->ReadOnly());
    EXPECT_EQ(database->EncryptionAlgorithm(), 3);
    EXPECT_EQ(database->PageSize(), 16384);
    EXPECT_EQ(database->PagesPerExtent(), 4);
    EXPECT_EQ(database->MaxConnections(), 250);
    // granted carries "ignored" in its string fields, yet the name stays "kvitems": the name is
    // not taken back from the engine.
    EXPECT_EQ(database->DatabaseName(), "kvitems");

    database->Open(); // already open: nothing happens
    EXPECT_EQ(engineState.created.size(), 1u);
    // Closing through SetConnected(false) disconnects the engine session exactly once.
    database->SetConnected(false);
    EXPECT_FALSE(database->Connected());
    EXPECT_EQ(engineState.disconnects, 1);
}

TEST_F(DatabaseTest, EngineFailuresPassOnAndLeaveTheConnectionClosed) {
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);
    // CreateSession now returns null, and Open turns that into its own generic error.
    engineState.buildNothing = true;
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->Open(); }),
              "Database: Database open error");
    engineState.buildNothing = false;
    // A failing connect instead passes on the engine's EZDBException with its text and code 20999.
    engineState.connectError = "Database is locked";
    EXPECT_EQ(MessageOf<EZDBException>([&] { database->Open(); }),
              "Database is locked - Native error: 20999");
    // After either failure the connection reports closed.
    EXPECT_FALSE(database->Connected());
}

TEST_F(DatabaseTest, PropertyChangesOnAnOpenConnection) {
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);
    database->Open();
    // While open, the name and the session may not change; the file may, as shown below.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->SetDatabaseName("other"); }),
              "Database: Cannot perform this operation on an open database");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->SetSessionName("Default"); }),
              "Database: Cannot perform this operation on an open database");
    database->SetDatabaseFileName(file); // the same file: stays open
    EXPECT_TRUE(database->Connected());
    // A different file closes the connection instead of raising an error.
    database->SetDatabaseFileName(folder.File("other.zdb"));
    EXPECT_FALSE(database->Connected());
    EXPECT_EQ(engineState.disconnects, 1);
}

TEST_F(DatabaseTest, DuplicateNamesInOneSession) {
    TZDBDatabase* first = NewDatabase(&mainWindow, "kvitems", file);
    TZDBDatabase* second = NewDatabase(&dialog, "", file);
    // Names in one session compare case-insensitively, so "KVITEMS" clashes with "kvitems" even
    // while neither is open.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { second->SetDatabaseName("KVITEMS"); }),
              "Database: Duplicate database name 'KVITEMS'");
    // A refused name is not kept.
    EXPECT_EQ(second->DatabaseName(), "");
    first->Open(); // open or not, a connection on a window holds its name
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { second->SetDatabaseName("kvitems"); }),
              "Database: Duplicate database name 'kvitems'");

    // With HandleShared set on both connections, the second may take a name the first already
    // holds.
    first->SetHandleShared(true);
    second->SetHandleShared(true); // both sharing: the name may be held twice
    second->SetDatabaseName("kvitems");
    EXPECT_EQ(second->DatabaseName(), "kvitems");
}

TEST_F(DatabaseTest, MovingToAnotherSessionChecksTheNameThere) {
    auto* reports = new TZDBSession(&mainWindow);
    reports->SetSessionName("Reports");
    auto* there = new TZDBDatabase(&mainWindow);
    there->SetSessionName("Reports");
    there->SetDatabaseName("kvitems");
    TZDBDatabase* here = NewDatabase(&dialog, "kvitems", file);
    // "reports" finds the session named "Reports", so session names also match case-insensitively;
    // there already holds kvitems in that session.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { here->SetSessionName("reports"); }),
              "Database: Duplicate database name 'kvitems'");
    // A refused move leaves the connection in the default session.
    EXPECT_EQ(here->Session(), &session);
    EXPECT_EQ(here->SessionName(), "Default");
    // Reports still holds only there.
    EXPECT_EQ(reports->DatabaseCount(), 1);
}

TEST_F(DatabaseTest, WindowsLoadedWithTheSameConnectionNameShareTheFirst) {
    // While its owner loads, a connection may take a name that is already held, and a connect is
    // deferred.
    mainWindow.BeginLoading();
    TZDBDatabase* mainDatabase = NewDatabase(&mainWindow, "kvitems");
    // With KeepConnection false, the main connection closes once its last user leaves, as checked
    // below.
    mainDatabase->SetKeepConnection(false);
    mainWindow.EndLoading();
    mainDatabase->SetDatabaseFileName(file);
    mainDatabase->Open();

    dialog.BeginLoading();
    // Accepted although mainDatabase holds the name, because dialog is loading.
    TZDBDatabase* dialogDatabase = NewDatabase(&dialog, "kvitems");
    dialogDatabase->SetConnected(true); // remembered until loading ends
    EXPECT_FALSE(dialogDatabase->Connected());
    dialogDatabase->SetDatabaseFileName(file);
    // EndLoading carries out the remembered connect, with the file set by then.
    dialog.EndLoading();
    EXPECT_TRUE(dialogDatabase->Connected());

    // A lookup by name returns the first connection, even for a dataset whose owner is dialog.
    EXPECT_EQ(session.FindDatabase("kvitems"), mainDatabase);
    TFakeDataSet table("DBTable", false, log);
    table.Open(session, "kvitems", &dialog);
    EXPECT_EQ(table.Database(), mainDatabase);
    // Closing the dataset hands the connection back to the session, which lowers its use count to
    // zero.
    table.CloseDataSet();
    EXPECT_FALSE(mainDatabase->Connected()); // its last user left; KeepConnection is false
    EXPECT_TRUE(dialogDatabase->Connected());

    // Outside loading a third connection of that name is refused.
    auto* third = new TZDBDatabase(&dialog);
    // No "Database: " prefix, because third was never given a component name.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { third->SetDatabaseName("kvitems"); }),
              "Duplicate database name 'kvitems'");
}

TEST_F(DatabaseTest, UseCountsAndKeepConnection) {
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);
    database->Open();
    // The lookup by "KVItems" finds the connection and adds a use.
    TZDBDatabase& used = session.OpenDatabase("KVItems", &dialog);
    ASSERT_EQ(&used, database);
    session.OpenDatabase("kvitems", nullptr);
    // Open itself counted no use: two OpenDatabase calls, one with a null owner, give 2.
    EXPECT_EQ(database->UseCount(), 2);
    session.CloseDatabase(*database);
    session.CloseDatabase(*database);
    EXPECT_EQ(database->UseCount(), 0);
    EXPECT_TRUE(database->Connected()); // KeepConnection true keeps it open
    session.CloseDatabase(*database);
    EXPECT_EQ(database->UseCount(), 0); // never below 0

    // From here the connection closes as soon as its count returns to zero.
    database->SetKeepConnection(false);
    session.OpenDatabase("kvitems", nullptr);
    session.OpenDatabase("kvitems", nullptr);
    session.CloseDatabase(*database);
    EXPECT_TRUE(database->Connected());
    session.CloseDatabase(*database);
    EXPECT_FALSE(database->Connected());   // closed although the application opened it
    // The connection is closed but stays in the session.
    EXPECT_EQ(session.DatabaseCount(), 1); // a window's connection is closed, never freed

    session.OpenDatabase("kvitems", nullptr); // the next user opens it again
    EXPECT_TRUE(database->Connected());
    // Two connects in all: the first Open and this reopen.
    EXPECT_EQ(engineState.connects, 2);
    database->Close();
    // Close brings the count of 1 from the last OpenDatabase back to 0.
    EXPECT_EQ(database->UseCount(), 0);
}

TEST_F(DatabaseTest, TemporaryConnectionsOfTheSession) {
    // An unknown name makes the session build a temporary connection it owns, silent and following
    // the session's KeepConnections.
    session.SetKeepConnections(false);
    TZDBDatabase& memory = session.OpenDatabase("MEMORY", nullptr);
    EXPECT_TRUE(memory.Temporary());
    EXPECT_EQ(memory.Owner(), &session);
    EXPECT_TRUE(memory.SilentMode());
    EXPECT_FALSE(memory.KeepConnection());
    EXPECT_EQ(engineState.created.back().DatabaseName, "MEMORY"); // no file needed
    ASSERT_EQ(session.DatabaseCount(), 1);
    session.CloseDatabase(memory); // last user of a temporary connection: freed
    EXPECT_EQ(session.DatabaseCount(), 0);
    // Freeing it also removes it from the session's components.
    EXPECT_EQ(session.ComponentCount(), 0);

    // A failing connect frees the temporary connection before the error passes on.
    engineState.connectError = "Cannot open";
    EXPECT_THROW(session.OpenDatabase("TEMP", nullptr), EZDBException);
    EXPECT_EQ(session.DatabaseCount(), 0); // created for the call, freed on failure
}

TEST_F(DatabaseTest, IdleTemporaryConnectionGivesWayToANamedOne) {
    TZDBDatabase& temporary = session.OpenDatabase("kvitems", nullptr);
    TZDBDatabase* database = NewDatabase(&mainWindow, "", file);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->SetDatabaseName("kvitems"); }),
              "Database: Duplicate database name 'kvitems'"); // in use
    session.CloseDatabase(temporary);                         // KeepConnections: stays, idle
    ASSERT_EQ(session.DatabaseCount(), 2);
    // Once it is idle, taking the name frees it, which brings the count from 2 to 1.
    database->SetDatabaseName("kvitems");
    EXPECT_EQ(session.DatabaseCount(), 1);
    EXPECT_EQ(session.FindDatabase("kvitems"), database);
}

TEST_F(DatabaseTest, CloseClosesQueriesFirstThenTheOtherDataSetsLastToFirst) {
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);
    TFakeDataSet table1("table1", false, log), query1("query1", true, log),
        table2("table2", false, log), query2("query2", true, log);
    // Each open goes through the session, so each adds a use: four give 4.
    for (TFakeDataSet* dataSet : {&table1, &query1, &table2, &query2})
        dataSet->Open(session, "kvitems", &mainWindow);
    EXPECT_EQ(database->UseCount(), 4);
    // Close closes every dataset before it disconnects: queries first, in the order they joined,
    // then the others from last to first.
    database->Close();
    EXPECT_EQ(log, (std::vector<std::string>{"close query1", "close query2", "close table2",
                                             "close table1"}));
    EXPECT_FALSE(database->Connected());
    EXPECT_EQ(database->DataSetCount(), 0);
    // Each dataset removed itself and gave back its use, leaving both counts at 0.
    EXPECT_EQ(database->UseCount(), 0);
}

TEST_F(DatabaseTest, SharedHandleIsBorrowedAndNeverOutlivesItsOwner) {
    TZDBDatabase* owner = NewDatabase(&mainWindow, "kvitems", file);
    owner->SetHandleShared(true);
    TZDBDatabase* borrower = new TZDBDatabase(&dialog);
    borrower->SetHandleShared(true);
    // Takes the name the owner holds, which is allowed because both share their handles.
    borrower->SetDatabaseName("kvitems");
    owner->Open();
    borrower->Open(); // no file name needed: the handle is taken over
    EXPECT_TRUE(borrower->SharesHandle());
    // The borrower uses the owner's engine session instead of building its own: created stays at
    // one.
    EXPECT_EQ(borrower->EngineSession(), owner->EngineSession());
    EXPECT_EQ(engineState.created.size(), 1u);
    // With dialog as owner, the lookup returns the borrower, not the first connection of that
    // name.
    EXPECT_EQ(session.FindDatabase("kvitems", &dialog), borrower);

    borrower->Close(); // only forgets
    EXPECT_TRUE(owner->Connected());
    EXPECT_EQ(engineState.disconnects, 0);
    borrower->Open();
    owner->Close(); // the borrower goes first
    EXPECT_FALSE(borrower->Connected());
    // One disconnect in all; the borrower's earlier close never reached the engine.
    EXPECT_EQ(engineState.disconnects, 1);
}

TEST_F(DatabaseTest, WrongPasswordAsksAndRetries) {
    engineState.filePassword = "secret";
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);
    int asked = 0;
    // Runs each time the engine refuses the password; continueOpen true retries with the password
    // just set.
    database->OnPassword = [&](TComponent* sender, bool& continueOpen) {
        EXPECT_EQ(sender, database);
        database->SetPassword(++asked == 1 ? "guess" : "secret");
        continueOpen = true;
    };
    database->Open();
    EXPECT_TRUE(database->Connected());
    EXPECT_EQ(asked, 2);
    // Three sessions were built, one for each password tried: empty, "guess" and "secret".
    EXPECT_EQ(engineState.created.size(), 3u);
}

TEST_F(DatabaseTest, PasswordPromptOfTheApplicationAndSilentMode) {
    struct TPrompts : IZDBPrompts {
        std::vector<std::string> asked;
        std::string answer;
        // Records the name and the password it was shown, and reports success only for a non-empty
        // answer.
        bool PromptPassword(const std::string& databaseName, std::string& password) override {
            asked.push_back(databaseName + "/" + password);
            password = answer;
            return !answer.empty();
        }
    } prompts;
    // With no OnPassword set, a refused password goes to these prompts.
    engine.SetPrompts(&prompts);
    engineState.filePassword = "secret";
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);

    database->SetSilentMode(true); // no dialog: the engine's error at once
    EXPECT_EQ(MessageOf<EZDBException>([&] { database->Open(); }),
              "Invalid password - Native error: 30445");
    EXPECT_TRUE(prompts.asked.empty());

    database->SetSilentMode(false); // cancelled: the error passes on
    EXPECT_THROW(database->Open(), EZDBException);
    // One prompt, for "kvitems" with an empty password; the empty answer counted as a cancel.
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"kvitems/"}));

    prompts.answer = "secret";
    database->Open();
    EXPECT_TRUE(database->Connected());
    // The accepted answer stays as the connection's password.
    EXPECT_EQ(database->Password(), "secret");
    // Unregisters prompts before that local object goes out of scope, since engine outlives it.
    engine.SetPrompts(nullptr);
}

TEST_F(DatabaseTest, TransactionsNeedAnOpenConnection) {
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);
    const std::string closed = "Database: Cannot perform this operation on a closed database";
    // Each transaction call, the InTransaction query included, refuses a closed connection.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->StartTransaction(); }), closed);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->Commit(true); }), closed);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->Rollback(); }), closed);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->InTransaction(); }), closed);
    database->Open();
    database->StartTransaction();
    EXPECT_TRUE(database->InTransaction());
    // A nested start is refused.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->StartTransaction(); }),
              "Database: Database already in transaction");
    database->Commit(true);
    EXPECT_FALSE(database->InTransaction());
}

TEST_F(DatabaseTest, CreateAndDeleteTheFile) {
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", folder.File("new.zdb"));
    // CreateDatabase has the engine session create the file without connecting: connects stays 0.
    database->CreateDatabase();
    EXPECT_EQ(engineState.databasesCreated, 1);
    EXPECT_EQ(engineState.connects, 0);
    engineState.buildNothing = true;
    // A null session gives its own error.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->CreateDatabase(); }),
              "Database: Cannot create database");
    engineState.buildNothing = false;

    database->SetDatabaseFileName(file);
    database->Open();
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->CreateDatabase(); }),
              "Database: Cannot perform this operation on an open database");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->DeleteDatabase(); }),
              "Database: Cannot perform this operation on an open database");
    database->Close();
    // Removes the file from disk; a second call then finds it missing.
    database->DeleteDatabase();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database->DeleteDatabase(); }),
              "Database: Database file '" + file + "' does not exist");

    TZDBDatabase* unnamed = NewDatabase(&dialog, "", file);
    // The name check comes first for CreateDatabase as well.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { unnamed->CreateDatabase(); }),
              "Database: Database name missing");
}

TEST_F(DatabaseTest, TableNamesAndTableExists) {
    engineState.tables = {"kvitems", "other"};
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);
    std::vector<std::string> names;
    // The connection was closed before the call, so GetTableNames closes it again afterwards.
    database->GetTableNames(names); // opens for the call only
    EXPECT_EQ(names, engineState.tables);
    EXPECT_FALSE(database->Connected());
    EXPECT_TRUE(database->TableExists("kvitems")); // stays open
    EXPECT_TRUE(database->Connected());
    database->Close();

    // Connecting now fails, and GetTableNames returns an empty list instead of throwing.
    engineState.connectError = "Cannot open";
    names.clear();
    database->GetTableNames(names); // errors give no names
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(database->Connected());
}

TEST_F(DatabaseTest, SessionStopFreesTemporaryConnectionsAndClosesTheOthers) {
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);
    database->Open();
    session.OpenDatabase("MEMORY", nullptr);
    ASSERT_EQ(session.DatabaseCount(), 2);
    // Closing the session frees the temporary MEMORY connection but only closes the window's
    // connection.
    session.Close();
    EXPECT_EQ(session.DatabaseCount(), 1);
    EXPECT_FALSE(database->Connected());
}

TEST_F(DatabaseTest, FreeingAnOpenConnectionClosesItAndLeavesTheSession) {
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);
    TFakeDataSet query("query", true, log);
    // Opened with a null owner, the query still finds the window's connection by name.
    query.Open(session, "kvitems", nullptr);
    // Deleting the open connection closes its query, disconnects and takes it out of the session.
    delete database;
    EXPECT_EQ(log, (std::vector<std::string>{"close query"}));
    EXPECT_EQ(engineState.disconnects, 1);
    EXPECT_EQ(session.DatabaseCount(), 0);
}

TEST_F(DatabaseTest, ConnectionNamingASessionMadeLaterIsAttachedOnRequest) {
    mainWindow.BeginLoading();
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);
    database->SetSessionName("Reports");
    // The name is kept, so AttachSession can resolve it once the session exists.
    mainWindow.EndLoading(); // no such session yet: it stays where it was made
    EXPECT_EQ(database->Session(), &session);

    auto* reports = new TZDBSession(&dialog);
    reports->SetSessionName("Reports");
    // Moves the connection out of the default session into Reports and starts that session.
    EXPECT_EQ(&database->AttachSession(), reports);
    EXPECT_EQ(database->Session(), reports);
    EXPECT_TRUE(reports->Active());
    EXPECT_EQ(session.FindDatabase("kvitems"), nullptr);
    EXPECT_EQ(reports->FindDatabase("kvitems"), database);
}

TEST_F(DatabaseTest, FreeingAnActiveSessionWhileItsOwnerLoadsStillClosesItsConnections) {
    auto* reports = new TZDBSession(&dialog);
    reports->SetSessionName("Reports");
    TZDBDatabase* database = NewDatabase(&mainWindow, "kvitems", file);
    database->SetSessionName("Reports");
    database->Open();
    dialog.BeginLoading();
    // Deleted while dialog, its owner, is loading.
    delete reports;
    dialog.EndLoading();
    EXPECT_FALSE(database->Connected());
    // Its connection is closed and left without a session.
    EXPECT_EQ(database->Session(), nullptr);
}
