/*
 * Checks the engine's start and end: with no engine layer a connection cannot open an existing
 * file, and ending the engine disconnects every open connection before the layer itself is
 * destroyed.
 */
#include "FakeEngine.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/Session.h"
#include "platform/component/DatabaseError.h"

#include <gtest/gtest.h>

TEST(TZDBEngine, WithoutTheEngineLayerAnExistingFileIsNotOpened) {
    TTestFolder folder;
    const std::string file = folder.Touch("orlivo.zdb");
    // A null layer: connections can be made, but no engine session can be built.
    TZDBEngine engine(nullptr);
    TZDBDatabase database(nullptr);
    database.SetName("Database");
    database.SetDatabaseName("kvitems");
    database.SetDatabaseFileName(file);
    try {
        database.Open();
        FAIL() << "opened without an engine session";
    } catch (const EZDBException& e) {
        EXPECT_EQ(e.NativeError(), 20300);
        EXPECT_EQ(e.Message(), "Database engine session is not available for database file '" +
                                   file + "' - Native error: 20300");
    }
    EXPECT_FALSE(database.Connected());
    // CreateDatabase needs a session too.
    EXPECT_THROW(database.CreateDatabase(), EZDBException);

    const std::string missing = folder.File("missing.zdb");
    database.SetDatabaseFileName(missing);
    // The missing-file check still runs first and gives its own EDatabaseError.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { database.Open(); }),
              "Database: Database file '" + missing + "' does not exist");
}

TEST(TZDBEngine, EndFreesTheSessionsBeforeTheEngineLayer) {
    std::vector<std::string> log;
    TFakeEngineState state;
    state.log = &log;
    TTestFolder folder;
    {
        TZDBEngine engine(std::make_unique<TFakeEngineLayer>(state));
        EXPECT_TRUE(TZDBEngine::Started());
        auto* session = new TZDBSession(nullptr);
        session->SetSessionName("Reports");
        // Owned by a session the test never deletes, so it is still open when engine ends.
        auto* database = new TZDBDatabase(session);
        database->SetSessionName("Reports");
        database->SetDatabaseName("kvitems");
        database->SetDatabaseFileName(folder.Touch("orlivo.zdb"));
        database->Open();
        TZDBEngine::DefaultSession().OpenDatabase("MEMORY", nullptr);
    }
    EXPECT_FALSE(TZDBEngine::Started());
    EXPECT_THROW(TZDBEngine::Sessions(), std::logic_error);
    // One disconnect each for kvitems and MEMORY, both before "layer end".
    EXPECT_EQ(log, (std::vector<std::string>{"disconnect", "disconnect", "layer end"}));
}
