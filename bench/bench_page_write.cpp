// Committing many new pages in one session, against writing the same bytes with raw 4 KiB
// pwrite calls. Both end with fdatasync, so both are on disk when the clock stops.
//   page_write            adding N new pages in one session and committing them, vs N pwrite
//                         calls + fdatasync
//   page_commit           the commit alone (ApplyChanges + flush of pages already added)
//   page_write_encrypted  the whole session with cipher 0 (Rijndael_128) vs the plain one
//   page_write_vs_runs    page_write against raw pwrite calls of 64 pages each (the commit
//                         writes runs of consecutive pages with one call, so this is the
//                         tighter bound)
//
// Adding a page takes its number from a reserve that the page manager fills in growing batches,
// each under one DatabaseLock with the header reloaded and the map pages read and written once
// (other processes may allocate from the same file); the unused rest goes back at the commit.
#include "BenchReport.h"
#include "PageBench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace bench;

namespace {

// Fills page data the same way for ours and ref, so neither gets cheaper bytes.
void Fill(uint8_t* data, size_t size, int32_t pageNo) {
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(pageNo * 31 + i);
}

struct TSession {
    double Total;  // adding the pages, commit and flush
    double Commit; // commit and flush only
};

// Adds `pages` pages in one session, commits, and waits until the data is on disk.
TSession CommitPages(const std::string& path, int32_t pages, const TZDBPassword& password) {
    TZDBDiskPageManager pm;
    CreatePageDatabase(pm, path, password);
    const auto start = TClock::now();
    for (int32_t i = 0; i < pages; ++i)
        AddPage(pm, Fill);
    const auto commit = TClock::now();
    CommitToDisk(pm);
    return {Seconds(start), Seconds(commit)};
}

// Writes `pages` pages with pwrite calls of `run` pages each, then fdatasync.
double RawWrites(const std::string& path, int32_t pages, int32_t run) {
    std::filesystem::remove(path);
    const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror("open");
        std::exit(1);
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(run) * kPageSize);
    const auto start = TClock::now();
    for (int32_t i = 0; i < pages; i += run) {
        const int32_t count = std::min(run, pages - i);
        for (int32_t k = 0; k < count; ++k)
            Fill(buffer.data() + static_cast<size_t>(k) * kPageSize, kPageSize, i + k);
        const size_t size = static_cast<size_t>(count) * kPageSize;
        if (pwrite(fd, buffer.data(), size, static_cast<off_t>(i) * kPageSize) !=
            static_cast<ssize_t>(size)) {
            std::perror("pwrite");
            std::exit(1);
        }
    }
    fdatasync(fd);
    const double seconds = Seconds(start);
    close(fd);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = bench::Quick(argc, argv);
    const int32_t pages = quick ? 1000 : 25000;
    // Ours and ref in turns so that a change of load weighs on both.
    const int runs = quick ? 1 : 5;
    const TBenchFolder dir("bench_page_write");
    const std::string ours = dir.File("pages.zdb");
    const std::string ref = dir.File("pages.raw");

    std::printf("page_write: %d pages of %d bytes (%.1f MB) committed in one session\n", pages,
                kPageSize, pages * double(kPageSize) / 1e6);
    std::printf("durability: both end with fdatasync (ours also syncs inside the commit "
                "bracket); ref = %d-byte pwrite calls + fdatasync; median of %d runs\n",
                kPageSize, runs);
    std::printf("ours writes runs of up to 64 consecutive pages per call; page_write_vs_runs "
                "compares with raw calls of 64 pages\n");

    std::vector<double> plain, commit, encrypted, raw, rawRuns;
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 1) raw.push_back(RawWrites(ref, pages, 1));
        const TSession session = CommitPages(ours, pages, TZDBPassword());
        plain.push_back(session.Total);
        commit.push_back(session.Commit);
        if (run % 2 == 0) raw.push_back(RawWrites(ref, pages, 1));
        rawRuns.push_back(RawWrites(ref, pages, 64));
        encrypted.push_back(CommitPages(ours, pages, TZDBPassword("bench password", 0)).Total);
    }
    bench::Report("page_write", Median(plain), Median(raw), "s");
    bench::Report("page_commit", Median(commit), Median(raw), "s");
    bench::Report("page_write_encrypted", Median(encrypted), Median(plain), "s");
    bench::Report("page_write_vs_runs", Median(plain), Median(rawRuns), "s");
    return 0;
}
