// Reading committed pages back through the disk page manager, against pread of the same
// offsets.
//   page_read_cold  a new page manager (empty page cache) after the OS cache of the file was
//                   dropped (posix_fadvise DONTNEED) for both ours and ref
//   page_read_warm  a new page manager with the file in the OS cache, vs pread from the cache
//   page_read_warm_vs_runs  page_read_warm against pread calls of 64 pages each (ours reads
//                   ahead in runs of up to 64 pages while the reads go in page order)
#include "BenchReport.h"
#include "PageBench.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace bench;

namespace {

constexpr int64_t kPageAreaStart = 380;

// The page numbers of a database holding `pages` pages written in one commit.
std::vector<int32_t> CreateDatabase(const std::string& path, int32_t pages) {
    TZDBDiskPageManager pm;
    CreatePageDatabase(pm, path);
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < pages; ++i)
        numbers.push_back(AddPage(
            pm, [i](uint8_t* data, size_t, int32_t) { data[0] = static_cast<uint8_t>(i); }));
    CommitToDisk(pm);
    return numbers;
}

void DropOSCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
        std::perror("posix_fadvise");
        std::exit(1);
    }
    close(fd);
}

double ReadOurs(const std::string& path, const std::vector<int32_t>& numbers, bool cold,
                unsigned& checksum) {
    if (cold) DropOSCache(path);
    const auto start = TClock::now();
    TZDBDiskPageManager pm;
    TZDBPassword password;
    bool multiUser = false, repairNeeded = false, readOnly = false;
    pm.OpenDatabase(path, password, multiUser, false, repairNeeded, readOnly);
    for (int32_t n : numbers) {
        TZDBPageGuard page = TZDBPageGuard::Get(pm, kPageSession, n, false, ptTableRecord);
        checksum += page->Data()[0];
    }
    return Seconds(start);
}

// Reads the pages with pread calls of up to `run` pages with consecutive numbers each.
double ReadRaw(const std::string& path, const std::vector<int32_t>& numbers, bool cold,
               unsigned& checksum, size_t run = 1) {
    if (cold) DropOSCache(path);
    const auto start = TClock::now();
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(run * kPageSize);
    for (size_t i = 0; i < numbers.size();) {
        size_t count = 1;
        while (count < run && i + count < numbers.size() &&
               numbers[i + count] == numbers[i] + static_cast<int32_t>(count))
            ++count;
        const size_t size = count * kPageSize;
        if (pread(fd, buffer.data(), size, kPageAreaStart + int64_t(numbers[i]) * kPageSize) !=
            static_cast<ssize_t>(size)) {
            std::perror("pread");
            std::exit(1);
        }
        for (size_t k = 0; k < count; ++k)
            checksum += buffer[k * kPageSize + 40];
        i += count;
    }
    close(fd);
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = bench::Quick(argc, argv);
    const int32_t pages = quick ? 1000 : 25000;
    // Ours and ref in turns so that a change of load weighs on both.
    const int runs = quick ? 1 : 7;
    const TBenchFolder dir("bench_page_read");
    const std::string path = dir.File("pages.zdb");
    const std::vector<int32_t> numbers = CreateDatabase(path, pages);

    std::printf("page_read: %d pages of %d bytes read in page order by one session; "
                "ref = pread of the same offsets; median of %d runs\n",
                pages, kPageSize, runs);
    std::printf("cold: posix_fadvise DONTNEED on the file before each run (ours and ref); "
                "ours opens a new page manager each run\n");
    std::printf("ours reads ahead in runs of up to 64 pages while the reads go in page order; "
                "page_read_warm_vs_runs compares with raw pread calls of 64 pages\n");

    unsigned oursSum = 0, refSum = 0;
    unsigned runsSum = 0;
    std::vector<double> oursCold, refCold, oursWarm, refWarm, refWarmRuns;
    for (int run = 0; run < runs; ++run) {
        const bool oursFirst = run % 2 == 0;
        for (bool cold : {true, false})
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == oursFirst)
                    (cold ? oursCold : oursWarm).push_back(ReadOurs(path, numbers, cold, oursSum));
                else
                    (cold ? refCold : refWarm).push_back(ReadRaw(path, numbers, cold, refSum));
            }
        refWarmRuns.push_back(ReadRaw(path, numbers, false, runsSum, 64));
    }
    if (oursSum != refSum || runsSum * 2 != refSum) {
        std::printf("error: ours and ref read different bytes\n");
        return 1;
    }
    bench::Report("page_read_cold", Median(oursCold), Median(refCold), "s");
    bench::Report("page_read_warm", Median(oursWarm), Median(refWarm), "s");
    bench::Report("page_read_warm_vs_runs", Median(oursWarm), Median(refWarmRuns), "s");
    return 0;
}
