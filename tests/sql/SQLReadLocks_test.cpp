// A query in a multi-user database against a real second process that holds a write lock on
// its table: the query waits while the lock is held and runs once it is given back. (Giving up
// is not tested here: opening the table waits for the writer first, the file's full 4500
// tries, and fails on its own before the query's read-lock rounds begin.)
#include "client/Database.h"
#include "client/Engine.h"
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "engine/storage/TableLockKind.h"
#include "engine/tables/DataTypes.h"
#include "platform/component/Component.h"
#include "platform/db/Field.h"
#include "platform/os/TestTempDir.h"
#include "sql/SQLProcessor.h"
#include "sql/SQLQueryContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* Connection = "locks";

// A multi-user connection to the file in this process's engine.
TZDBDatabase* OpenShared(TComponent& owner, const std::string& path) {
    auto* database = new TZDBDatabase(&owner);
    database->SetDatabaseName(Connection);
    database->SetDatabaseFileName(path);
    database->SetMultiUser(true);
    database->SetExclusive(false);
    database->SetKeepConnection(true);
    database->Open();
    return database;
}

// The holder process: opens the table, holds a write lock on it from "ready" until "release".
// It is this test program started again for the test SQLReadLocksHolder.HoldsAWriteLock with
// ORLIVO_LOCK_HOLDER="<file> <ready fd> <release fd>", so that it has an engine of its own.
int HoldWriteLock(const std::string& path, int ready, int release) {
    TZDBEngine engine;
    TComponent owner;
    OpenShared(owner, path);
    TZDBTable table(&owner);
    table.SetDatabaseName(Connection);
    table.SetTableName("t");
    table.Open();
    if (!table.Cursor()->LockTable(tlkCommitWriteLock, 1, 0, false)) return 2;
    char byte = 1;
    if (write(ready, &byte, 1) != 1 || read(release, &byte, 1) != 1) return 3;
    table.Cursor()->UnlockTable(tlkCommitWriteLock, false);
    table.Close();
    return 0;
}

class TLocksQuery : public IZDBSQLQueryContext {
public:
    std::string SessionName() const override { return {}; }
    std::string DatabaseName() const override { return Connection; }
};

class SQLReadLocks : public ::testing::Test {
protected:
    SQLReadLocks() {
        TZDBEngine engine;
        TZDBDatabase creator(nullptr);
        creator.SetDatabaseName("creator");
        creator.SetDatabaseFileName(path);
        creator.CreateDatabase();
        TComponent owner;
        OpenShared(owner, path);
        TZDBTable table(&owner);
        table.SetDatabaseName(Connection);
        table.SetTableName("t");
        table.AdvFieldDefs().Add("a").EngineType = aftInteger;
        table.CreateTable();
        table.Open();
        for (int32_t a : {1, 2}) {
            table.Append();
            table.FieldByName("a")->SetAsInteger(a);
            table.Post();
        }
        table.Close();
    }
    ~SQLReadLocks() override {
        for (int fd : {ready[0], ready[1], release[0], release[1]})
            if (fd >= 0) close(fd);
    }

    // Starts the holder and waits until it holds its lock.
    void StartHolder() {
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(release), 0);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string holder =
            path + " " + std::to_string(ready[1]) + " " + std::to_string(release[0]);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("ORLIVO_LOCK_HOLDER", holder.c_str(), 1);
            execl(self.c_str(), self.c_str(), "--gtest_filter=SQLReadLocksHolder.HoldsAWriteLock",
                  static_cast<char*>(nullptr));
            _exit(120);
        }
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child did not take its lock";
    }
    void ReleaseHolder() {
        char byte = 1;
        ASSERT_EQ(write(release[1], &byte, 1), 1);
    }
    int WaitHolder() {
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    // This process's connection, with the table open through a component of its own, so that
    // the table is known here before the holder locks it (opening a table that another
    // process is committing to waits for that commit).
    void OpenHere() {
        OpenShared(owner, path);
        keeper = new TZDBTable(&owner);
        keeper->SetDatabaseName(Connection);
        keeper->SetTableName("t");
        keeper->Open();
    }

    TTestTempDir folder;
    std::string path = folder.File("locks.zdb");
    std::unique_ptr<TZDBEngine> engine;
    TComponent owner;
    TZDBTable* keeper = nullptr;
    int ready[2] = {-1, -1};
    int release[2] = {-1, -1};
    pid_t child = -1;
};

TEST_F(SQLReadLocks, AQueryWaitsUntilTheWriterLetsGo) {
    engine = std::make_unique<TZDBEngine>();
    OpenHere();
    StartHolder();
    TLocksQuery query;
    TZDBLocalSQLProcessor processor(&query);
    processor.SetSQLText("SELECT a FROM t ORDER BY a");
    const auto start = std::chrono::steady_clock::now();
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ReleaseHolder();
    });
    try {
        processor.Execute();
    } catch (const EZDBException& e) {
        ADD_FAILURE() << e.what();
    }
    releaser.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350))
        << "the query did not wait for the lock";
    ASSERT_NE(processor.ResultTable(), nullptr);
    TZDBTable& result = *processor.ResultTable();
    std::vector<int32_t> rows;
    for (result.First(); !result.Eof(); result.Next())
        rows.push_back(result.FieldByName("a")->AsInteger());
    EXPECT_EQ(rows, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(WaitHolder(), 0);
}

} // namespace

TEST(SQLReadLocksHolder, HoldsAWriteLock) {
    const char* given = std::getenv("ORLIVO_LOCK_HOLDER");
    if (!given) GTEST_SKIP() << "the lock holder of SQLReadLocks, started by its tests";
    std::istringstream words(given);
    std::string path;
    int ready = -1, release = -1;
    words >> path >> ready >> release;
    std::_Exit(HoldWriteLock(path, ready, release));
}
