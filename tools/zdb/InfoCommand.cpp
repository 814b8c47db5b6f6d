// zdb info FILE [--password-stdin]: the front area of a database and its system files, one
// "key: value" a line.
#include "engine/crypto/ZDBCipher.h"
#include "engine/storage/DiskPageManager.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbOpen.h"
#include "tools/zdb/ZdbSystemFiles.h"

#include <charconv>
#include <iostream>

namespace {

// The shortest text that reads back as the same number (5.11, not 5.1100000000000003).
std::string ShortestText(double value) {
    // Without a format argument, to_chars writes the shortest round-trip form, which is far
    // shorter than 64 characters, and writes no terminator, so result.ptr marks the end.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// All arguments are taken and checked by Finish before the file is opened, so a usage error never
// reaches the file or the password.
int RunInfo(TZdbArguments& args) {
    const bool passwordFromStdin = args.Flag("--password-stdin");
    const std::string fileName = args.Operand("FILE");
    args.Finish();

    TZDBDiskPageManager pages;
    ZdbOpenForReading(pages, fileName, passwordFromStdin);
    // The front and header are read only after the open, which fills them.
    TZDBDatabaseFront& front = pages.Front();
    const TZDBDatabaseHeader& h = front.Header();
    // The system files are read through the same opened page manager and supply the slot count and
    // the table list.
    const TZdbSystemFiles system(pages);
    // State is cast to int so that it prints as a number; the cipher name is asked for only when
    // the file is encrypted.
    std::cout << "database_offset: " << front.DatabaseOffset() << '\n'
              << "signature: " << h.SignatureText() << '\n'
              << "version: " << ShortestText(h.Version) << '\n'
              << "page_size: " << h.PageSize << '\n'
              << "extent_size: " << h.ExtentSize << '\n'
              << "page_count: " << h.PageCount << '\n'
              << "last_used_page: " << h.LastUsedPage << '\n'
              << "change_counter: " << h.ChangeCounter << '\n'
              << "state: " << static_cast<int>(h.State) << '\n'
              << "encrypted: " << (front.IsEncrypted() ? "yes" : "no") << '\n'
              << "cipher: " << (front.IsEncrypted() ? ZDBCipherName(front.CipherId()) : "none")
              << '\n'
              << "object_counter: " << front.ReadObjectCounter() << '\n'
              << "max_connections: " << system.Sessions.MaxConnections() << '\n'
              << "tables: " << system.Tables.Entries().size() << '\n';
    return 0;
}

const TZdbCommandRegistration Registration({
    "info",
    "FILE [--password-stdin]",
    "show the header values of a database file",
    RunInfo,
});

} // namespace
