// zdb catalogue-init FILE [--cipher ID] [--password-stdin]: a new database file holding the
// catalogue's empty item table; encrypted with the cipher ID (default 0) when a password comes
// from the first line of standard input.
#include "client/ItemCatalogue.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbPassword.h"

namespace {

int RunCatalogueInit(TZdbArguments& args) {
    const std::optional<int64_t> cipher = args.Number("--cipher", 0, 7);
    const bool passwordFromStdin = args.Flag("--password-stdin");
    const std::string fileName = args.Operand("FILE");
    args.Finish();
    if (cipher && !passwordFromStdin)
        throw EZdbUsage("--cipher needs the password from standard input (--password-stdin)");
    const TZDBPassword password = ZdbOptionalPassword(passwordFromStdin);
    if (passwordFromStdin && password.IsEmpty())
        throw EZdbUsage("an encrypted database needs a password that is not empty");
    TItemCatalogue::Create(fileName, password.Text(), static_cast<uint8_t>(cipher.value_or(0)));
    return 0;
}

const TZdbCommandRegistration Registration({
    "catalogue-init",
    "FILE [--cipher ID] [--password-stdin]",
    "create a new catalogue database with the empty item table kvitems (encrypted with a "
    "password on stdin)",
    RunCatalogueInit,
});

} // namespace
