// zdb check FILE [--password-stdin]: walks every structure of the file it knows and prints "ok",
// or one line per problem (exit status 1).
#include "engine/storage/DiskPageManager.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbChecker.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbOpen.h"

#include <iostream>

namespace {

int RunCheck(TZdbArguments& args) {
    const bool passwordFromStdin = args.Flag("--password-stdin");
    const std::string fileName = args.Operand("FILE");
    args.Finish();

    TZDBDiskPageManager pages;
    ZdbOpenForReading(pages, fileName, passwordFromStdin);
    const std::vector<std::string> problems = TZdbChecker(pages).Run();
    if (problems.empty()) {
        std::cout << "ok\n";
        return 0;
    }
    for (const std::string& problem : problems)
        std::cout << problem << '\n';
    return 1;
}

const TZdbCommandRegistration Registration({
    "check",
    "FILE [--password-stdin]",
    "check the structures of a database file: prints ok, or one line per problem",
    RunCheck,
});

} // namespace
