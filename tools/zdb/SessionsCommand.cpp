// zdb sessions FILE [--password-stdin]: the connection slots that are held now, by whatever
// process. Each slot is probed (locked and unlocked at once); nothing stays taken, so the probe
// never keeps anyone out. A database open in single-user mode holds every slot.
#include "engine/storage/DiskPageManager.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbOpen.h"
#include "tools/zdb/ZdbSystemFiles.h"

#include <iostream>

namespace {

int RunSessions(TZdbArguments& args) {
    const bool passwordFromStdin = args.Flag("--password-stdin");
    const std::string fileName = args.Operand("FILE");
    args.Finish();

    TZDBDiskPageManager pages;
    ZdbOpenForReading(pages, fileName, passwordFromStdin);
    TZdbSystemFiles system(pages);
    const int32_t slots = system.Sessions.MaxConnections();
    std::cout << "max_connections: " << slots << '\n';
    for (int32_t slot = 0; slot < slots; ++slot)
        if (system.Sessions.IsSlotLocked(slot)) std::cout << "slot " << slot << ": held\n";
    return 0;
}

const TZdbCommandRegistration Registration({
    "sessions",
    "FILE [--password-stdin]",
    "list the connection slots other processes hold (takes none)",
    RunSessions,
});

} // namespace
