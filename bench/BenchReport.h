#pragma once
// The one output line every benchmark prints per workload, so runs can be compared by script:
//   RESULT <workload> ours=<number> ref=<number> unit=<unit> ratio=<ours/ref>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

void Report(const std::string& workload, double ours, double ref, const std::string& unit);

// True when the program was started with --quick (a small size for a smoke run).
bool Quick(int argc, char** argv);

// Gives the heap's free memory back to the system before a timed side starts. Otherwise the side
// that runs second takes the pages the first one freed and is spared the page faults of fresh
// memory (tens of thousands for a large transaction, a large share of its time on a virtual
// machine).
void ReturnFreedMemory();

using TClock = std::chrono::steady_clock;

// Elapsed seconds since a point of the steady clock.
double Seconds(TClock::time_point since);

// Elapsed time on a shared machine is noisy: benchmarks run each side several times, in turns,
// and report the median.
double Median(std::vector<double> values);

// A folder under the temporary folder for one benchmark's files, emptied when made and removed
// with everything in it at the end.
class TBenchFolder {
public:
    explicit TBenchFolder(const std::string& name);
    ~TBenchFolder();
    TBenchFolder(const TBenchFolder&) = delete;
    TBenchFolder& operator=(const TBenchFolder&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace bench
