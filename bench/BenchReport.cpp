#include "BenchReport.h"

#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace bench {

void Report(const std::string& workload, double ours, double ref, const std::string& unit) {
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

} // namespace bench
