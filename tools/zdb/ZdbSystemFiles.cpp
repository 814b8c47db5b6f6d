/*
 * Opens the system directory first, then the active-sessions file and the table list at the start
 * pages the directory lists for them, and loads the table list; both later files need the
 * directory open.
 */
#include "tools/zdb/ZdbSystemFiles.h"

#include "engine/base/ZDBException.h"
#include "engine/storage/DiskPageManager.h"

namespace {

int32_t StartOf(const TZDBSystemDirectory& directory, uint8_t kind) {
    // A negative page means the directory lists no file of that kind; the error carries the kind.
    const int32_t startPage = directory.Find(kind);
    if (startPage < 0)
        throw EZDBException(30459, "System file not found in the system directory. Kind=%d",
                            {kind});
    return startPage;
}

} // namespace

TZdbSystemFiles::TZdbSystemFiles(TZDBDiskPageManager& pages)
    : Directory(pages), Sessions(pages), Tables(pages) {
    Directory.Open();
    Sessions.Open(StartOf(Directory, sfkActiveSessions));
    Tables.Open(StartOf(Directory, sfkTableList));
    Tables.Load();
}
