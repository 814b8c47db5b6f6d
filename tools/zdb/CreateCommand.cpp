// zdb create FILE [--page-size N] [--extent-size N] [--max-connections N] [--cipher ID]
//                  [--password-stdin] [--force]
// A complete empty database: front area, free-space maps, system directory, connection slots and
// an empty table list.
#include "engine/storage/DatabaseFront.h"
#include "engine/storage/DiskDatabaseData.h"
#include "platform/os/OSFileSystem.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbPassword.h"

namespace {

constexpr int64_t DefaultPageSize = 4096;
constexpr int64_t DefaultExtentSize = 8;
constexpr int64_t DefaultMaxConnections = 500;
// Each table's lock file takes 12 bytes per connection slot.
constexpr int64_t MostConnections = 100000;

TZDBPassword AskNewPassword(uint8_t cipherId) {
    TZDBPassword first = ZdbPasswordFromTerminal("Password: ", cipherId);
    TZDBPassword again = ZdbPasswordFromTerminal("Repeat password: ", cipherId);
    if (first.Text() != again.Text()) throw EZdbError("the passwords do not match");
    return first;
}

int RunCreate(TZdbArguments& args) {
    const int64_t pageSize =
        args.Number("--page-size", ZDBPageHeaderSize + 1, 65535).value_or(DefaultPageSize);
    const int64_t extentSize = args.Number("--extent-size", 1, 65535).value_or(DefaultExtentSize);
    const int64_t maxConnections =
        args.Number("--max-connections", 1, MostConnections).value_or(DefaultMaxConnections);
    const std::optional<int64_t> cipher = args.Number("--cipher", 0, 7);
    const bool passwordFromStdin = args.Flag("--password-stdin");
    const bool force = args.Flag("--force");
    const std::string fileName = args.Operand("FILE");
    args.Finish();

    // Creating a database deletes a file of the same name; only --force allows that.
    if (!force && OSFileExists(fileName))
        throw EZdbError("'" + fileName + "' already exists; use --force to replace it");
    const uint8_t cipherId = static_cast<uint8_t>(cipher.value_or(0));
    TZDBPassword password;
    if (passwordFromStdin)
        password = ZdbPasswordFromStdin(cipherId);
    else if (cipher)
        password = AskNewPassword(cipherId);
    if (cipher && password.IsEmpty())
        throw EZdbUsage("an encrypted database needs a password that is not empty");

    TZDBDiskDatabaseData database(fileName, false, static_cast<int32_t>(maxConnections), password,
                                  static_cast<int32_t>(pageSize), static_cast<int32_t>(extentSize));
    database.CreateDatabase();
    return 0;
}

const TZdbCommandRegistration Registration({
    "create",
    "FILE [--page-size N] [--extent-size N] [--max-connections N] [--cipher ID] "
    "[--password-stdin] [--force]",
    "create a new database file (an encrypted one with --cipher 0-7 or a password on stdin)",
    RunCreate,
});

} // namespace
