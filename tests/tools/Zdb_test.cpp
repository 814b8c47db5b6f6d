/*
 * Runs the zdb tool through RunZdb with the given arguments and standard input, then checks its
 * exit status, standard output and standard error. The tests cover create and info on a plain
 * database, encrypted databases opened with a password read from standard input, refusal to
 * overwrite a file without --force, finding a database that follows other bytes in a file, the
 * engine's error messages, and usage errors. Each test gets its own temporary directory, with
 * items.zdb in it as the database path. The expectations below use status 0 for success, 1 for an
 * engine or file error and 2 for a usage error.
 */
#include "platform/os/TestTempDir.h"
#include "tools/ZdbRunner.h"

#include <gtest/gtest.h>

namespace {

class ZdbTest : public ::testing::Test {
protected:
    // input defaults to empty, so a command that would read a password from stdin gets none.
    TZdbRun Run(const std::vector<std::string>& args, const std::string& input = "") {
        return RunZdb(args, input, dir.Path());
    }

    TTestTempDir dir;
    std::string db = dir.File("items.zdb");
};

// Builds the expected info output for a freshly created database. Only the offset, page size,
// extent size and cipher vary, and encrypted reads no exactly when cipher is none.
std::string InfoText(int offset, int pageSize, int extentSize, const std::string& cipher) {
    return "database_offset: " + std::to_string(offset) +
           "\nsignature: ZDBSTORAGEFILE01\nversion: 5.11\npage_size: " + std::to_string(pageSize) +
           "\nextent_size: " + std::to_string(extentSize) +
           "\npage_count: 6\nlast_used_page: 4\nchange_counter: 1\nstate: 2\nencrypted: " +
           (cipher == "none" ? "no" : "yes") + "\ncipher: " + cipher +
           "\nobject_counter: 0\nmax_connections: 500\ntables: 0\n";
}

TEST_F(ZdbTest, CreateThenInfoOfAPlainDatabase) {
    TZdbRun create = Run({"create", db});
    ASSERT_EQ(create.status, 0) << create.err;
    EXPECT_EQ(create.err, "");
    TZdbRun info = Run({"info", db});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, InfoText(0, 4096, 8, "none"));
}

TEST_F(ZdbTest, EncryptedDatabaseNeedsItsPassword) {
    const struct {
        int cipher;
        const char* name;
    } ciphers[] = {{0, "Rijndael_128"}, {3, "DES_Triple"}, {7, "Square"}};
    for (const auto& c : ciphers) {
        SCOPED_TRACE(c.name);
        // --force is needed because the previous iteration left a database at db.
        TZdbRun create = Run({"create", db, "--force", "--cipher", std::to_string(c.cipher),
                              "--password-stdin", "--page-size", "2048", "--extent-size", "4"},
                             "correct horse\n");
        ASSERT_EQ(create.status, 0) << create.err;

        // This password ends in CR LF, while create got LF, yet the database still opens. The line
        // ending is therefore not part of the password.
        TZdbRun info = Run({"info", "--password-stdin", db}, "correct horse\r\n");
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.out, InfoText(0, 2048, 4, c.name));

        const std::string refused =
            "zdb: Cannot open database because incorrect password - Native error: 30445\n";
        // This differs from the create password only in the case of its last letter, and that is
        // enough for it to be refused.
        TZdbRun wrong = Run({"info", db, "--password-stdin"}, "correct horsE\n");
        EXPECT_EQ(wrong.status, 1);
        EXPECT_EQ(wrong.out, "");
        EXPECT_EQ(wrong.err, refused);
        // Without --password-stdin and with no terminal, zdb fails with the same message as for a
        // wrong password.
        TZdbRun none = Run({"info", db}); // no terminal to ask on
        EXPECT_EQ(none.status, 1);
        EXPECT_EQ(none.err, refused);
    }
}

TEST_F(ZdbTest, CreateReplacesAFileOnlyWithForce) {
    std::ofstream(db) << "precious";
    TZdbRun refused = Run({"create", db});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "zdb: '" + db + "' already exists; use --force to replace it\n");
    // The refused create leaves the existing file as it was.
    EXPECT_EQ(ReadTextFile(db), "precious");
    TZdbRun forced = Run({"create", "--force", db});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(Run({"info", db}).out, InfoText(0, 4096, 8, "none"));
}

TEST_F(ZdbTest, InfoFindsADatabaseAppendedToAnotherFile) {
    ASSERT_EQ(Run({"create", db}).status, 0);
    const std::string bundle = dir.File("bundle.bin");
    // 777 filler bytes go in front of a copy of the database. info must then report
    // database_offset 777 and otherwise the same values.
    std::ofstream(bundle, std::ios::binary) << std::string(777, '\x90') << ReadTextFile(db);
    TZdbRun info = Run({"info", bundle});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, InfoText(777, 4096, 8, "none"));
}

TEST_F(ZdbTest, EngineErrorsPrintTheWholeMessage) {
    std::ofstream(db) << "not a database at all, just text";
    TZdbRun info = Run({"info", db});
    EXPECT_EQ(info.status, 1);
    // The found signature quotes the file's first 16 bytes, which is the length of the expected
    // signature.
    EXPECT_EQ(info.err, "zdb: Invalid file format. Found signature: 'not a database a', expected: "
                        "'ZDBSTORAGEFILE01' - Native error: 10470\n");
    const std::string missing = dir.File("missing.zdb");
    TZdbRun open = Run({"info", missing});
    EXPECT_EQ(open.status, 1);
    // For a missing file, the message carries the operating system's error code and text.
    EXPECT_EQ(open.err, "zdb: Cannot open file:'" + missing +
                            "' Error code: 2. ErrorMessage: No such file or directory - Native "
                            "error: 30364\n");
}

TEST_F(ZdbTest, UsageErrorsExitWithTwo) {
    // The cases are: no command, an unknown command, missing paths, page sizes 40 and 65536,
    // extent size 0, cipher 8, --cipher with no value, --password given as an argument, and an
    // extra argument.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"create"},
        {"create", db, "--page-size", "40"},
        {"create", db, "--page-size", "65536"},
        {"create", db, "--extent-size", "0"},
        {"create", db, "--cipher", "8"},
        {"create", db, "--cipher"},
        {"create", db, "--password", "secret"},
        {"create", db, "extra"},
        {"info"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        TZdbRun run = Run(args);
        EXPECT_EQ(run.status, 2);
        // rfind with position 0 can only match at the start, so this checks that stderr begins
        // with one of the two prefixes.
        EXPECT_TRUE(run.err.rfind("zdb: ", 0) == 0 || run.err.rfind("usage: zdb", 0) == 0)
            << run.err;
    }
    // An empty line on stdin is an empty password, which an encrypted create turns down as a usage
    // error.
    TZdbRun empty = Run({"create", db, "--cipher", "1", "--password-stdin"}, "\n");
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err.rfind("zdb: an encrypted database needs a password", 0), 0u) << empty.err;
    EXPECT_EQ(Run({"help"}).status, 0);
}

} // namespace
