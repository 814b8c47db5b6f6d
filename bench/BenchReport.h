#pragma once
// The one output line every benchmark prints per workload, so runs can be compared by script:
//   RESULT <workload> ours=<number> ref=<number> unit=<unit> ratio=<ours/ref>
#include <string>

namespace bench {

void Report(const std::string& workload, double ours, double ref, const std::string& unit);

// True when the program was started with --quick (a small size for a smoke run).
bool Quick(int argc, char** argv);

} // namespace bench
