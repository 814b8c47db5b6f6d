// Writers killed with SIGKILL at random moments (from a fixed seed): `zdb import` run as a child
// process on a catalogue of committed items, with a large picture among the new items. After each
// kill the catalogue holds exactly the committed items or exactly those plus the whole import,
// `zdb check` finds nothing wrong (no page marked used that nothing reaches) and no journal is
// left; the kills go on against the same file, so pages lost to one kill would add up.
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

pid_t StartZdb(const std::vector<std::string>& args) {
    const std::string program = ZdbPath();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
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
        for (const auto& entry : fs::directory_iterator(out))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::string all;
        for (const fs::path& file : files)
            all += file.filename().string() + "\n" + ReadTextFile(file.string()) + "\n";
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

    // How long a whole import takes: the kills fall anywhere in it, and a little after.
    const auto start = TClock::now();
    ASSERT_EQ(Run({"import", db, more.string()}).status, 0);
    const auto whole = TClock::now() - start;
    const std::string imported = Snapshot();
    const auto fullSize = fs::file_size(db);
    fs::copy_file(saved, db, fs::copy_options::overwrite_existing);

    std::mt19937 random(20261217);
    int before = 0, after = 0;
    const int kills = KillCount();
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole) *
                           static_cast<int64_t>(random() % 1100) / 1000;
        const pid_t pid = StartZdb({"import", db, more.string()});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        TZdbRun check = Run({"check", db});
        ASSERT_EQ(check.status, 0) << check.out << check.err;
        EXPECT_FALSE(JournalLeft());
        const std::string found = Snapshot();
        if (found == committed) {
            ++before;
        } else {
            ASSERT_EQ(found, imported) << "neither the committed catalogue nor the whole import";
            ++after;
            fs::copy_file(saved, db, fs::copy_options::overwrite_existing);
        }
        // Pages lost to the kills would pile up.
        EXPECT_LE(fs::file_size(db), fullSize + fullSize / 2);
    }
    std::cout << "kills: " << kills << ", committed catalogue " << before << ", whole import "
              << after << "\n";
}
