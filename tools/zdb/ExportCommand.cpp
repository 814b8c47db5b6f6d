// zdb export FILE DIR [--password-stdin]: writes every item of the item table to DIR/items.csv and
// its picture, byte for byte, to DIR/pictures/<id><typ>, so that importing DIR gives the same items
// again. DIR must be new or empty; items.csv is written last. An item that cannot be read (a
// damaged record or picture) is left out and listed on standard error with its id, cislo and the
// engine error; the others are all exported, and the exit status is then 1.
// It reads through the catalogue's table component; an encrypted file's password comes from the
// first line of standard input.
#include "client/ItemCatalogue.h"
#include "client/ItemValues.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbItemsCsv.h"
#include "tools/zdb/ZdbOpen.h"
#include "tools/zdb/ZdbPassword.h"
#include "tools/zdb/ZdbProgress.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* PictureFolder = "pictures";

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw EZdbError("cannot write '" + path.string() + "'");
}

void PrepareFolder(const fs::path& dir) {
    std::error_code error;
    if (fs::exists(dir, error) && !fs::is_empty(dir, error))
        throw EZdbError("'" + dir.string() + "' is not empty");
    fs::create_directories(dir / PictureFolder, error);
    if (error) throw EZdbError("cannot create '" + (dir / PictureFolder).string() + "'");
}

// The picture's file name relative to DIR; empty for an item without picture and type.
std::string PictureFile(const TItemRecord& stored) {
    if (!stored.HasPicture && stored.Typ.empty()) return "";
    // typ becomes part of a path: only the catalogue's picture types are written.
    if (!ItemPictureType(stored.Typ) || stored.Typ != FileNameExtension(stored.Typ))
        throw EZdbError("item id " + std::to_string(stored.Id) + ": typ '" + stored.Typ +
                        "' is not .bmp, .jpg, .gif or .png, so its picture cannot be exported");
    return std::string(PictureFolder) + "/" + std::to_string(stored.Id) + stored.Typ;
}

int RunExport(TZdbArguments& args) {
    const bool passwordFromStdin = args.Flag("--password-stdin");
    const std::string fileName = args.Operand("FILE");
    const fs::path dir = args.Operand("DIR");
    args.Finish();

    const TZDBPassword password = ZdbOptionalPassword(passwordFromStdin);
    std::unique_ptr<TItemCatalogue> opened;
    ZdbOpenWaiting([&] {
        opened =
            std::make_unique<TItemCatalogue>(fileName, password.Text(), ZdbOpenOptions().MultiUser);
    });
    TItemCatalogue& catalogue = *opened;
    PrepareFolder(dir);
    std::string csv = ZdbItemsCsvHeader() + "\r\n";
    int64_t exported = 0;
    std::vector<std::string> unreadable;
    {
        TZdbProgress progress("exporting", catalogue.Count());
        catalogue.ForEach(
            TItemCatalogue::TOrder::Id,
            [&](const TItemRecord& stored) {
                TZdbItem item;
                item.Record = stored;
                item.File = PictureFile(stored);
                // An item with a type but no picture keeps its type through an empty file.
                if (!item.File.empty()) WriteFile(dir / item.File, stored.Picture);
                csv += ZdbItemsCsvLine(item);
                ++exported;
                progress.Step();
            },
            [&](const TItemRecord& partial, const std::exception& error) {
                unreadable.push_back("item id " + std::to_string(partial.Id) + " (cislo " +
                                     std::to_string(partial.Cislo) + "): " + error.what());
                progress.Step();
            });
    }
    WriteFile(dir / ZdbItemsCsvName, csv);
    std::cout << "exported " << exported << " items to '" << dir.string() << "'\n";
    if (unreadable.empty()) return 0;
    for (const std::string& line : unreadable)
        std::cerr << "zdb: " << line << '\n';
    std::cerr << "zdb: " << unreadable.size() << " items could not be read and were not exported\n";
    return 1;
}

const TZdbCommandRegistration Registration({
    "export",
    "FILE DIR [--password-stdin]",
    "write every item to DIR/items.csv and its picture to DIR/pictures (DIR new or empty)",
    RunExport,
});

} // namespace
