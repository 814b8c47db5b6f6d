/*
 * Writes every item's picture file first and items.csv last, so the CSV appears only after every
 * picture it names has been written. Any failure throws and stops the run.
 */
#include "tools/sample/SampleCatalogue.h"

#include "tools/sample/PictureEncoder.h"
#include "tools/sample/PicturePainter.h"
#include "tools/sample/SampleCsv.h"

#include <fstream>
#include <stdexcept>

namespace {

void WriteFile(const std::filesystem::path& path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    // Checking the stream after close catches failures in opening, writing and the final flush.
    out.close();
    if (!out) throw std::runtime_error("cannot write '" + path.string() + "'");
}

} // namespace

void WriteSampleCatalogue(const std::filesystem::path& folder,
                          const std::vector<TSampleItem>& items) {
    for (const TSampleItem& item : items) {
        const std::filesystem::path path = folder / item.file;
        // Item files carry subfolders, so the whole parent path is created; an existing folder is
        // left as it is.
        std::filesystem::create_directories(path.parent_path());
        // Encoding throws before the file is opened, so a picture that fails leaves no file
        // behind.
        const QByteArray bytes = EncodePicture(PaintPicture(item), item.format);
        WriteFile(path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    const std::string csv = ItemsCsv(items);
    WriteFile(folder / "items.csv", csv.data(), csv.size());
}
