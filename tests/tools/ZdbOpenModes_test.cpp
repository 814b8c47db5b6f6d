// How zdb commands open a file another process holds: a refusal says that the file is in use,
// --wait retries until the holder lets go, --multi-user writes beside a multi-user holder, and
// the inspecting commands read beside anyone but an exclusive holder.
#include "client/ItemCatalogue.h"
#include "platform/os/OSFile.h"
#include "platform/os/TestTempDir.h"
#include "tools/ZdbRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ZdbOpenModes : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(items);
        std::ofstream(items + "/items.csv", std::ios::binary)
            << "cislo,grafika,jmeno,script,kategorie,podkategorie,file\r\n7,Art,sword,s,,,\r\n";
        ASSERT_EQ(Run({"catalogue-init", db}).status, 0);
    }
    TZdbRun Run(const std::vector<std::string>& args) { return RunZdb(args, "", scratch.Path()); }

    TTestTempDir scratch;
    TTestTempDir dir;
    std::string db = dir.File("orlivo.zdb");
    std::string items = dir.File("items");
};

const std::string kInUse = "Error code: 32. ErrorMessage: The process cannot access the file "
                           "because it is being used by another process.";

} // namespace

TEST_F(ZdbOpenModes, AFileHeldExclusivelyIsReportedAsInUseAndWaitedFor) {
    {
        TOSFile holder;
        ASSERT_EQ(holder.Open(db, TOSAccess::ReadWrite, TOSShare::None), 0);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"import", db, items}, {"sessions", db}, {"check", db}}) {
            TZdbRun run = Run(args);
            EXPECT_EQ(run.status, 1) << args[0];
            EXPECT_NE(run.err.find("Cannot open file:'" + db + "' " + kInUse), std::string::npos)
                << run.err;
        }
    }
    // A holder that lets go after a moment is waited for.
    const pid_t holder = fork();
    if (holder == 0) {
        TOSFile file;
        if (file.Open(db, TOSAccess::ReadWrite, TOSShare::None) != 0) _exit(1);
        usleep(400000);
        _exit(0);
    }
    usleep(100000);
    TZdbRun refused = Run({"import", db, items});
    EXPECT_EQ(refused.status, 1);
    TZdbRun waited = Run({"--wait", "5", "import", db, items});
    EXPECT_EQ(waited.status, 0) << waited.err;
    int status = 0;
    waitpid(holder, &status, 0);
    TZdbRun bad = Run({"import", db, items, "--wait", "soon"});
    EXPECT_EQ(bad.status, 2);
}

TEST_F(ZdbOpenModes, MultiUserCommandsWriteBesideAMultiUserHolder) {
    TItemCatalogue holder(db, {}, true);
    // Alone it can only have the file read-only (the engine's answer to a shared holder).
    TZdbRun exclusive = Run({"import", db, items});
    EXPECT_EQ(exclusive.status, 1);
    EXPECT_NE(exclusive.err.find("read-only"), std::string::npos) << exclusive.err;

    TZdbRun shared = Run({"import", "--multi-user", db, items});
    EXPECT_EQ(shared.status, 0) << shared.err;
    EXPECT_EQ(holder.Count(), 1);
    // The inspecting commands read beside it, and see its slot.
    TZdbRun sessions = Run({"sessions", db});
    EXPECT_EQ(sessions.status, 0) << sessions.err;
    EXPECT_NE(sessions.out.find(": held"), std::string::npos) << sessions.out;
    EXPECT_EQ(Run({"check", db}).status, 0);
}
