// Writers killed with SIGKILL at random moments (from a fixed seed): `zdb import` run as a child
// process on a catalogue of committed items, with a large picture among the new items, and the
// crash writer's updates, deletes, table creation and large pictures. After each kill the file
// holds exactly the state before or after a commit (the committed items, or those with the whole
// change), `zdb check` finds nothing wrong (no page marked used that nothing reaches) and no
// journal is left; the kills go on against the same file, so pages lost to one kill would add up.
// ZDB_CRASH_KILLS sets the number of kills (a short run by default; thousands by hand).
#include "platform/os/OSFileSystem.h"
#include "platform/os/TestTempDir.h"
#include "tools/ZdbRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

const std::string kHeader = "cislo,grafika,jmeno,script,kategorie,podkategorie,file\r\n";

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An items folder of `count` items numbered from `first`; item `large` (if any) has a picture of
// 3 MB, the others 2 to 40 KB.
void WriteItems(const fs::path& folder, int first, int count, int large = -1) {
    std::string csv = kHeader;
    for (int i = first; i < first + count; ++i) {
        const size_t size = i == large ? 3u << 20 : static_cast<size_t>(2000 + (i * 7919) % 38000);
        std::string picture(size, '\0');
        uint32_t noise = static_cast<uint32_t>(i) * 2654435761u;
        for (size_t b = 0; b < size; ++b) {
            noise = noise * 1664525u + 1013904223u;
            picture[b] = static_cast<char>(i % 3 == 0 ? (b / 61) % 5 * 40 : noise >> 24);
        }
        const std::string name = "p" + std::to_string(i) + ".png";
        Write(folder / name, picture);
        csv += std::to_string(i) + ",Art,item " + std::to_string(i) + ",s,,," + name + "\r\n";
    }
    Write(folder / "items.csv", csv);
}

int KillCount() {
    const char* text = std::getenv("ZDB_CRASH_KILLS");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 6;
}

// The child's output goes to `log` (appended).
pid_t StartChild(const std::string& program, const std::vector<std::string>& args,
                 const std::string& log = "/dev/null") {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    return pid;
}

class ZdbCrashTest : public ::testing::Test {
protected:
    TZdbRun Run(const std::vector<std::string>& args) { return RunZdb(args, "", scratch.Path()); }

    // Everything an export writes, as one string: the items and every picture's bytes.
    std::string Snapshot() {
        const std::string out = dir.File("export" + std::to_string(exports_++));
        TZdbRun run = Run({"export", db, out});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::string all;
        for (const fs::path& file : files)
            all += fs::relative(file, out).string() + "\n" + ReadTextFile(file.string()) + "\n";
        fs::remove_all(out);
        return all;
    }

    // A journal with anything in it (an empty one, left by a writer killed after its last
    // commit point, is nothing to undo; the next writer deletes it).
    bool JournalLeft() {
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            if (entry.path().filename().string().find("orlivo.zdb-journal") == 0 &&
                fs::file_size(entry.path()) > 0)
                return true;
        return false;
    }

    // Runs the program to its end (it must succeed) and says how long that took.
    TClock::duration Whole(const std::string& program, const std::vector<std::string>& args) {
        const auto start = TClock::now();
        const TZdbRun run = RunProgram(program, args, "", scratch.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        return TClock::now() - start;
    }

    // Kills the program at random moments of a run that takes `whole` (and a little after),
    // starting each time from the file `saved`, which holds states[0]. After each kill the file
    // must check clean, have no journal, and hold one of the states (`snapshot` tells which).
    // Returns how often each state was found.
    std::vector<int> KillRepeatedly(const std::string& program,
                                    const std::vector<std::string>& args, TClock::duration whole,
                                    const std::vector<std::string>& states,
                                    const std::string& saved,
                                    const std::function<std::string()>& snapshot) {
        std::mt19937 random(20261217);
        std::vector<int> found(states.size());
        const auto fullSize = fs::file_size(db);
        fs::copy_file(saved, db, fs::copy_options::overwrite_existing);
        const int kills = KillCount();
        for (int kill = 0; kill < kills; ++kill) {
            SCOPED_TRACE("kill " + std::to_string(kill));
            const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole) *
                               static_cast<int64_t>(random() % 1100) / 1000;
            const pid_t pid = StartChild(program, args);
            EXPECT_GT(pid, 0);
            std::this_thread::sleep_for(delay);
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);

            TZdbRun check = Run({"check", db});
            EXPECT_EQ(check.status, 0) << check.out << check.err;
            EXPECT_FALSE(JournalLeft());
            const std::string now = snapshot();
            const auto at = std::find(states.begin(), states.end(), now);
            if (at == states.end()) {
                ADD_FAILURE() << "the file holds none of the states before and after a commit";
                break;
            }
            ++found[static_cast<size_t>(at - states.begin())];
            if (at != states.begin())
                fs::copy_file(saved, db, fs::copy_options::overwrite_existing);
            // Pages lost to the kills would pile up.
            EXPECT_LE(fs::file_size(db), fullSize + fullSize / 2);
        }
        return found;
    }

    TTestTempDir scratch;
    TTestTempDir dir;
    std::string db = dir.File("orlivo.zdb");
    int exports_ = 0;
};

} // namespace

TEST_F(ZdbCrashTest, AKilledImportLeavesTheCommittedCatalogue) {
    const fs::path base = dir.File("base"), more = dir.File("more");
    WriteItems(base, 1, 30);
    WriteItems(more, 1000, 90, 1045);
    ASSERT_EQ(Run({"catalogue-init", db}).status, 0);
    ASSERT_EQ(Run({"import", db, base.string()}).status, 0);
    const std::string committed = Snapshot();
    const std::string saved = dir.File("saved.zdb");
    fs::copy_file(db, saved);

    const std::vector<std::string> import{"import", db, more.string()};
    const auto whole = Whole(ZdbPath(), import);
    const std::vector<int> found = KillRepeatedly(ZdbPath(), import, whole, {committed, Snapshot()},
                                                  saved, [&] { return Snapshot(); });
    std::cout << "kills: " << KillCount() << ", committed catalogue " << found[0]
              << ", whole import " << found[1] << "\n";
}

// A multi-user writer killed while an auditor and another writer keep working on the same file:
// both go on without a failure, the auditor never sees a sum that half a commit would give, and
// the file checks clean with the sum intact once they are done.
TEST_F(ZdbCrashTest, AWriterKilledBesideOthersIsUndoneWhileTheyGoOn) {
    const fs::path base = dir.File("base");
    WriteItems(base, 1, 40);
    ASSERT_EQ(Run({"catalogue-init", db}).status, 0);
    ASSERT_EQ(Run({"import", db, base.string()}).status, 0);
    const std::string writer = ProgramPath("orlivo-crash-writer");
    const auto exitCode = [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::mt19937 random(20261217);
    const int rounds = std::max(2, KillCount() / 3);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string log = scratch.File("round.log");
        fs::remove(log);
        const pid_t auditor = StartChild(writer, {db, "audit", "2.5"}, log);
        const pid_t survivor = StartChild(writer, {db, "transfer", "2.5"}, log);
        const pid_t victim = StartChild(writer, {db, "transfer", "10"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 1800));
        ::kill(victim, SIGKILL);
        ::waitpid(victim, nullptr, 0);
        EXPECT_EQ(exitCode(auditor), 0) << "the auditor saw half a commit or failed\n"
                                        << ReadTextFile(log);
        EXPECT_EQ(exitCode(survivor), 0) << "the other writer could not go on\n"
                                         << ReadTextFile(log);
        const TZdbRun audit = RunProgram(writer, {db, "audit"}, "", scratch.Path());
        EXPECT_EQ(audit.status, 0) << audit.err;
        EXPECT_NE(audit.out.find("sum 820\n"), std::string::npos) << audit.out;
        const TZdbRun check = Run({"check", db});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        EXPECT_FALSE(JournalLeft());
    }
}

// The crash writer's workloads: each one commit (create-table: the creation, then one commit).
class ZdbCrashWriter : public ZdbCrashTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The items and the table list with their record counts.
    std::string State() { return Snapshot() + Run({"tables", db}).out; }
};

TEST_P(ZdbCrashWriter, AKilledWriterLeavesTheStateBeforeOrAfterItsCommit) {
    const std::string workload = GetParam();
    const fs::path base = dir.File("base");
    WriteItems(base, 1, 40);
    ASSERT_EQ(Run({"catalogue-init", db}).status, 0);
    ASSERT_EQ(Run({"import", db, base.string()}).status, 0);
    const std::string saved = dir.File("saved.zdb");
    fs::copy_file(db, saved);
    std::vector<std::string> states{State()};

    const std::string writer = ProgramPath("orlivo-crash-writer");
    const std::vector<std::string> args{db, workload};
    const auto whole = Whole(writer, args);
    states.push_back(State());
    ASSERT_NE(states[0], states[1]) << "the writer changed nothing";
    if (workload == "create-table") {
        // The table is created by a commit of its own before its rows come.
        const std::string full = "extra\t300\n";
        const size_t at = states[1].find(full);
        ASSERT_NE(at, std::string::npos) << states[1];
        states.push_back(std::string(states[1]).replace(at, full.size(), "extra\t0\n"));
    }
    const std::vector<int> found =
        KillRepeatedly(writer, args, whole, states, saved, [&] { return State(); });
    std::cout << workload << ": kills " << KillCount() << ", before " << found[0] << ", after "
              << found[1];
    if (found.size() > 2) std::cout << ", table created without its rows " << found[2];
    std::cout << "\n";
}

INSTANTIATE_TEST_SUITE_P(Workloads, ZdbCrashWriter,
                         ::testing::Values("update", "delete", "create-table", "large-blob"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
