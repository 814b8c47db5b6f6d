/*
 * Small helpers the benchmarks share: the RESULT line, the --quick flag, timing and median, and a
 * scratch folder whose lifetime is tied to an object.
 */
#include "BenchReport.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bench {

void Report(const std::string& workload, double ours, double ref, const std::string& unit) {
    // The ratio prints as 0 when ref is 0 or negative, so there is no division by zero.
    std::printf("RESULT %s ours=%.6g ref=%.6g unit=%s ratio=%.3f\n", workload.c_str(), ours, ref,
                unit.c_str(), ref > 0 ? ours / ref : 0.0);
    std::fflush(stdout);
}

bool Quick(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0) return true;
    return false;
}

void ReturnFreedMemory() {
    ::malloc_trim(0);
}

double Seconds(TClock::time_point since) {
    return std::chrono::duration<double>(TClock::now() - since).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper middle value: {1,2,3,4} gives 3, not 2.5.
    return values[values.size() / 2];
}

TBenchFolder::TBenchFolder(const std::string& name)
    : path_(std::filesystem::temp_directory_path() / name) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TBenchFolder::~TBenchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace bench
