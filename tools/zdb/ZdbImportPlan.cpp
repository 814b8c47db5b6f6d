/*
 * ZdbPlanImport reads items.csv whole, parses it with ZdbReadItemsCsv, and passes each item
 * through Plan. Plan checks the named picture and records its path, type and size. ZdbReadPicture
 * later reads the bytes again and compares their count with the planned size. Every failure raises
 * EZdbError naming the CSV line.
 */
#include "tools/zdb/ZdbImportPlan.h"

#include "client/ItemValues.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbCsv.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void FailLine(int32_t line, const std::string& what) {
    throw EZdbError(ZdbCsvLineMessage(ZdbItemsCsvName, line, what));
}

std::string ReadWholeFile(const fs::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    // ok is set when the copy reached the end without error; a file that cannot be opened leaves
    // it false.
    ok = in.good() || in.eof();
    return bytes.str();
}

// A path that stays inside the folder it is relative to.
bool IsInsideFolder(const fs::path& relative) {
    // Refuses empty and rooted paths and any ".." component, so "img/../../x.png" fails even where
    // it would resolve inside.
    if (relative.empty() || relative.has_root_path()) return false;
    for (const fs::path& part : relative)
        if (part == "..") return false;
    return true;
}

TZdbPlannedItem Plan(const fs::path& dir, TZdbItem item) {
    TZdbPlannedItem planned;
    if (!item.File.empty()) {
        const int32_t line = item.Line;
        const std::string quoted = "picture '" + item.File + "'";
        if (!IsInsideFolder(item.File))
            FailLine(line, quoted + " is not a path inside the folder of " + ZdbItemsCsvName);
        const fs::path path = dir / item.File;
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (!fs::exists(status)) FailLine(line, quoted + " does not exist");
        if (!fs::is_regular_file(status)) FailLine(line, quoted + " is not a file");
        // Opening the file proves it is readable and gives errno's text when it is not.
        if (!std::ifstream(path, std::ios::binary))
            FailLine(line, quoted + " cannot be read: " + std::strerror(errno));
        planned.Size = fs::file_size(path, error);
        if (error) FailLine(line, quoted + " cannot be read: " + error.message());
        planned.Typ = *ItemPictureType(item.File);
        planned.Path = path.string();
    }
    planned.Item = std::move(item);
    return planned;
}

} // namespace

std::vector<TZdbPlannedItem> ZdbPlanImport(const std::string& dir) {
    const fs::path csv = fs::path(dir) / ZdbItemsCsvName;
    bool ok = false;
    const std::string text = ReadWholeFile(csv, ok);
    // The regular-file test refuses a directory named items.csv even when reading it appeared to
    // succeed.
    if (!ok || !fs::is_regular_file(csv)) throw EZdbError("cannot read '" + csv.string() + "'");
    std::vector<TZdbPlannedItem> plan;
    for (TZdbItem& item : ZdbReadItemsCsv(text))
        plan.push_back(Plan(dir, std::move(item)));
    return plan;
}

std::string ZdbReadPicture(const TZdbPlannedItem& planned) {
    bool ok = false;
    std::string bytes = ReadWholeFile(planned.Path, ok);
    if (!ok || bytes.size() != planned.Size)
        FailLine(planned.Item.Line, "picture '" + planned.Item.File +
                                        "' could not be read whole (it changed during the import)");
    return bytes;
}
