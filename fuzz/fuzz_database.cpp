// A damaged database file: the input is the file's bytes. It is walked as zdb check walks it and
// its items are read as zdb export reads them; every damage must end in a problem the check
// reports or in an engine (or component) error, never in a crash, a hang, a sanitizer report, an
// oversized allocation or another exception. The seeds in corpus/database/ are small catalogues.
#include "client/ItemCatalogue.h"
#include "engine/storage/DatabasePassword.h"
#include "engine/storage/DiskPageManager.h"
#include "platform/component/Exception.h"
#include "tools/zdb/ZdbChecker.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// One file per fuzzing process, rewritten for every input.
const std::string& ImagePath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_database." +
               std::to_string(::getpid()) + ".zdb";
    }();
    return path;
}

bool WriteImage(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(ImagePath().c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void Check(const std::string& path) {
    TZDBDiskPageManager pages;
    TZDBPassword password;
    bool multiUser = true, repairNeeded = false, readOnly = true;
    pages.OpenDatabase(path, password, multiUser, false, repairNeeded, readOnly);
    TZdbChecker(pages).Run();
}

void Export(const std::string& path) {
    TItemCatalogue catalogue(path);
    size_t bytes = 0;
    catalogue.ForEach(
        TItemCatalogue::TOrder::Id, [&](const TItemRecord& item) { bytes += item.Picture.size(); },
        [](const TItemRecord&, const std::exception&) {});
}

// Engine, component and catalogue errors are the expected outcomes of damage; anything else
// (std::bad_alloc, std::out_of_range, ...) is a fault.
template <typename TStep> void Expect(TStep step) {
    try {
        step();
    } catch (const Exception&) {
    } catch (const EItemCatalogue&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!WriteImage(data, size)) std::abort();
    Expect([] { Check(ImagePath()); });
    Expect([] { Export(ImagePath()); });
    return 0;
}
