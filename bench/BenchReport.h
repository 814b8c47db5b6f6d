#pragma once
// The one output line every benchmark prints per workload, so runs can be compared by script:
//   RESULT <workload> ours=<number> ref=<number> unit=<unit> ratio=<ours/ref>
#include <string>

namespace bench {

void Report(const std::string& workload, double ours, double ref, const std::string& unit);

// True when the program was started with --quick (a small size for a smoke run).
bool Quick(int argc, char** argv);

// Gives the heap's free memory back to the system before a timed side starts. Otherwise the side
// that runs second takes the pages the first one freed and is spared the page faults of fresh
// memory (tens of thousands for a large transaction, a large share of its time on a virtual
// machine).
void ReturnFreedMemory();

} // namespace bench
