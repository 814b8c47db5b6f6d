#pragma once
// WriteSampleCatalogue: draws and writes every picture of the plan under the output folder
// (pictures/tile, pictures/art, pictures/gump) and then items.csv beside them. Files are written
// whole or the run fails with std::runtime_error; nothing in them depends on the time or the
// machine's state, so the same plan gives the same bytes.
#include "tools/sample/SampleItem.h"

#include <filesystem>
#include <vector>

void WriteSampleCatalogue(const std::filesystem::path& folder,
                          const std::vector<TSampleItem>& items);
