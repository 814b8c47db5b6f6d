/*
 * Tests how local sessions bind to database data held in one shared list. The list starts with two
 * built-in databases; connecting a session to a file either adds that file's data or reuses the
 * entry for the same file, and disconnecting the last session on it removes the entry. Tests build
 * sessions through the fixture helper, which points them at files in a temporary folder, and
 * usually create the file first with a short-lived session. Errors are checked by message and
 * native code through ErrorOf. Further tests cover passwords, settings read at connect,
 * transactions, table names and sequence values.
 */
#include "engine/session/LocalSession.h"

#include "EngineErrorOf.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/DatabaseDataList.h"
#include "engine/storage/DiskDatabaseData.h"
#include "platform/os/TestTempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every session a test makes is given the same `databases` list, so sessions on one file find and
// share one entry in it.
class LocalSessions : public ::testing::Test {
protected:
    // A session on a file of the test folder; not connected.
    std::unique_ptr<TZDBLocalSession> Session(const std::string& fileName,
                                              const std::string& password = "",
                                              const std::string& databaseName = "kvitems") {
        auto session = std::make_unique<TZDBLocalSession>(databases);
        TZDBLocalSessionSettings& settings = session->Settings();
        settings.DatabaseName = databaseName;
        // An empty file name stays empty rather than becoming the folder path; callers use this to
        // set the file name afterwards or to leave it unset.
        settings.DatabaseFileName = fileName.empty() ? "" : dir.File(fileName);
        settings.Password = TZDBPassword(password, 0);
        settings.MaxConnections = 5;
        return session;
    }
    // The creating session is destroyed at the end of the statement, so afterwards the file exists
    // but nobody has it open.
    void CreateFile(const std::string& fileName, const std::string& password = "") {
        Session(fileName, password)->CreateDatabase();
    }

    TTestTempDir dir;
    TZDBDatabaseDataList databases;
};

} // namespace

TEST_F(LocalSessions, TheBuiltInDatabasesExistFromTheStart) {
    ASSERT_EQ(databases.Count(), 2);
    EXPECT_EQ(databases.Items(0).Name(), "MEMORY");
    EXPECT_EQ(databases.Items(1).Name(), "TEMP");
    // Each call hands out the next object id, so the second call returns 2.
    EXPECT_EQ(databases.Items(0).NextObjectID(), 1);
    EXPECT_EQ(databases.Items(0).NextObjectID(), 2);
}

TEST_F(LocalSessions, SessionsOnOneFileShareItsDatabaseDataUntilTheLastLeaves) {
    CreateFile("shared.zdb");
    auto first = Session("shared.zdb");
    auto second = Session("");
    // The extra "/./" names the same file by another path, so the match must be on the resolved
    // file and not on the text.
    second->Settings().DatabaseFileName = dir.Path() + "/./shared.zdb";
    first->SetConnected(true);
    second->SetConnected(true);
    EXPECT_EQ(first->DatabaseData(), second->DatabaseData());
    EXPECT_NE(first->SessionID(), second->SessionID());
    // The two built-in databases plus one entry for the shared file.
    EXPECT_EQ(databases.Count(), 3);

    first->SetConnected(false);
    EXPECT_FALSE(first->IsConnected());
    EXPECT_EQ(first->SessionID(), -1);
    EXPECT_EQ(databases.Count(), 3) << "still open for the second session";
    std::vector<std::string> names{"x"};
    // The call clears the list before filling it: the "x" is gone and the new file has no tables.
    second->GetTableNames(names);
    EXPECT_TRUE(names.empty());
    second->SetConnected(false);
    // Once the last session leaves, the file's entry is removed and only the built-ins remain.
    EXPECT_EQ(databases.Count(), 2);
}

TEST_F(LocalSessions, FileNamesDifferingInLetterCaseAreDifferentFiles) {
    CreateFile("items.zdb");
    CreateFile("ITEMS.zdb");
    auto lower = Session("items.zdb");
    auto upper = Session("ITEMS.zdb");
    lower->SetConnected(true);
    upper->SetConnected(true);
    EXPECT_NE(lower->DatabaseData(), upper->DatabaseData());
}

TEST_F(LocalSessions, ASecondConnectionWithAnotherPasswordIsRefused) {
    CreateFile("secret.zdb", "right");
    auto first = Session("secret.zdb", "right");
    first->SetConnected(true);
    auto second = Session("secret.zdb", "Right");
    // A file already open checks the password against that connection and gives 20298. The
    // first-connection check in the next test gives a different code.
    EXPECT_EQ(ErrorOf([&] { second->SetConnected(true); }),
              std::make_pair(std::string("Database password is invalid."), 20298));
    EXPECT_FALSE(second->IsConnected());
    EXPECT_TRUE(first->IsConnected());
    // The refused session was never counted on the shared data.
    EXPECT_EQ(first->DatabaseData()->SessionCount(), 1);
}

TEST_F(LocalSessions, AFailedConnectLeavesNothingBehind) {
    CreateFile("secret.zdb", "right");
    auto wrong = Session("secret.zdb", "wrong");
    // A wrong password on a file nobody has open fails with its own code. Like the missing file
    // below, it adds no entry to the list.
    EXPECT_EQ(ErrorOf([&] { wrong->SetConnected(true); }).second, 30445);
    auto missing = Session("missing.zdb");
    EXPECT_NE(ErrorOf([&] { missing->SetConnected(true); }).second, 0);
    EXPECT_EQ(databases.Count(), 2);
}

TEST_F(LocalSessions, TheNameMemoryBindsTheBuiltInDatabaseOnlyWhenSpelledExactly) {
    // An exact "MEMORY" wins over the file name given with it.
    auto memory = Session("whatever.zdb", "", "MEMORY");
    memory->SetConnected(true);
    EXPECT_EQ(memory->DatabaseData(), &databases.Items(0));
    auto temp = Session("", "", "TEMP");
    temp->SetConnected(true);
    EXPECT_EQ(temp->DatabaseData(), &databases.Items(1));
    memory->SetConnected(false);
    EXPECT_EQ(databases.Count(), 2) << "the built-in databases stay";

    // In lower case the name is not recognised, so the session falls back to its file, which was
    // never created.
    auto lower = Session("whatever.zdb", "", "memory");
    EXPECT_NE(ErrorOf([&] { lower->SetConnected(true); }).second, 0)
        << "matched by file name, which does not exist";
}

TEST_F(LocalSessions, ConnectingTakesTheFilesSettings) {
    auto creator = Session("big.zdb", "pw");
    TZDBLocalSessionSettings& made = creator->Settings();
    made.Password.SetCipherId(4);
    made.PageSize = 8192;
    made.PagesPerExtent = 4;
    made.MaxConnections = 9;
    creator->CreateDatabase();

    auto session = Session("big.zdb", "pw");
    session->SetConnected(true);
    // Connecting replaced the helper's settings with those stored in the file, so MaxConnections
    // reads 9 and not 5.
    const TZDBLocalSessionSettings& s = session->Settings();
    EXPECT_EQ(s.PageSize, 8192);
    EXPECT_EQ(s.PagesPerExtent, 4);
    EXPECT_EQ(s.MaxConnections, 9);
    EXPECT_EQ(s.Password.CipherId(), 4);
    EXPECT_FALSE(s.ReadOnly);
    EXPECT_FALSE(session->RepairNeeded());
    EXPECT_DOUBLE_EQ(session->FormatVersion(), 5.11);
}

TEST_F(LocalSessions, CreatingAFileThatIsOpenIsRefused) {
    CreateFile("open.zdb");
    auto session = Session("open.zdb");
    session->SetConnected(true);
    EXPECT_EQ(
        ErrorOf([&] { Session("open.zdb")->CreateDatabase(); }),
        std::make_pair(std::string("Cannot create database. Database is already open"), 20092));
}

TEST_F(LocalSessions, TransactionsAreFlaggedAndEndedThroughTheDatabaseData) {
    CreateFile("tx.zdb");
    auto session = Session("tx.zdb");
    session->SetConnected(true);
    const auto notInTransaction = std::make_pair(
        std::string("Database is not in transaction. Cannot perform operation"), 20229);
    // Without StartTransaction, Commit and Rollback both fail with the same message and code.
    EXPECT_EQ(ErrorOf([&] { session->Commit(false); }), notInTransaction);
    EXPECT_EQ(ErrorOf([&] { session->Rollback(); }), notInTransaction);
    session->StartTransaction();
    EXPECT_TRUE(session->InTransaction());
    session->Commit(true);
    EXPECT_FALSE(session->InTransaction());
    session->StartTransaction();
    session->Rollback();
    EXPECT_FALSE(session->InTransaction());
    session->FlushBuffers();
}

TEST_F(LocalSessions, TableNamesWithoutConnecting) {
    CreateFile("names.zdb");
    auto session = Session("names.zdb");
    std::vector<std::string> names;
    // The unconnected session can only read table names through data that some connected session
    // keeps open.
    EXPECT_EQ(ErrorOf([&] { session->GetTableNames(names); }),
              std::make_pair(std::string("Pointer is nil"), 20129))
        << "a file nobody has open has no table list to ask";
    EXPECT_EQ(databases.Count(), 2);

    auto connected = Session("names.zdb");
    connected->SetConnected(true);
    auto* disk = dynamic_cast<TZDBDiskDatabaseData*>(connected->DatabaseData());
    ASSERT_NE(disk, nullptr);
    disk->AddTable("kvitems", 1, 0, 0, 0);
    // Now `connected` holds the file open, so the still unconnected `session` sees the table added
    // through the disk data.
    session->GetTableNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"kvitems"});
    // The name lookup ignores letter case.
    EXPECT_TRUE(session->TableExists("KVITEMS"));
    EXPECT_FALSE(session->IsConnected());
}

TEST(SessionSequenceValues, KeptByObjectIdOrNameAndReplacedNotDuplicated) {
    TZDBDatabaseDataList databases;
    TZDBLocalSession session(databases);
    session.SetSequenceValue({7, "id", 1});
    session.SetSequenceValue({7, "id", 5});
    // An entry with object id -1 is found by name; the next line replaces it because names match
    // regardless of case.
    session.SetSequenceValue({-1, "Counter", 10});
    session.SetSequenceValue({-1, "COUNTER", 11});
    ASSERT_NE(session.FindSequenceValueById(7), nullptr);
    EXPECT_EQ(session.FindSequenceValueById(7)->Value, 5);
    ASSERT_NE(session.FindSequenceValueByName("counter"), nullptr);
    EXPECT_EQ(session.FindSequenceValueByName("counter")->Value, 11);
    session.DeleteSequenceValue(7);
    EXPECT_EQ(session.FindSequenceValueById(7), nullptr);
    // Deleting by id removes the entry entirely, so its name no longer finds it either.
    EXPECT_EQ(session.FindSequenceValueByName("ID"), nullptr);
}

TEST_F(LocalSessions, TheTableLayerSeesIdTransactionModeAndSequenceValues) {
    CreateFile("shared.zdb");
    auto session = Session("shared.zdb");
    session->Settings().MultiUser = true;
    const IZDBTableSession& seen = *session;
    // The setting is only taken up at connect; before that the table layer reports single-user
    // mode.
    EXPECT_FALSE(seen.MultiUser()) << "no mode before connecting";
    session->SetConnected(true);
    EXPECT_EQ(seen.SessionID(), session->SessionID());
    EXPECT_GE(seen.SessionID(), 0);
    EXPECT_TRUE(seen.MultiUser());
    session->StartTransaction();
    EXPECT_TRUE(seen.InTransaction());
    session->Rollback();
    EXPECT_FALSE(seen.InTransaction());

    IZDBTableSession& table = *session;
    int64_t value = -1;
    EXPECT_FALSE(table.FindSequenceValue(12, value));
    table.SetSequenceValue(12, "id", 41);
    // Setting id 12 again overwrites the value rather than adding a second entry; the name lookup
    // below finds it case-insensitively.
    table.SetSequenceValue(12, "id", 42);
    ASSERT_TRUE(table.FindSequenceValue(12, value));
    EXPECT_EQ(value, 42);
    ASSERT_NE(session->FindSequenceValueByName("ID"), nullptr);
    EXPECT_EQ(session->FindSequenceValueByName("ID")->ObjectID, 12);

    // The session object exists before its file does; only connecting needs the file, and without
    // MultiUser set the mode stays false.
    auto single = Session("shared2.zdb");
    CreateFile("shared2.zdb");
    single->SetConnected(true);
    EXPECT_FALSE(static_cast<IZDBTableSession&>(*single).MultiUser());
}
