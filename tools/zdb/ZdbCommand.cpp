/*
 * Holds the registry in a function-local static, so static registrations from any file find it
 * built whatever their initialization order; each insert keeps it sorted by name.
 */
#include "tools/zdb/ZdbCommand.h"

#include <algorithm>

namespace {

std::vector<TZdbCommand>& Registry() {
    static std::vector<TZdbCommand> commands;
    return commands;
}

} // namespace

const std::vector<TZdbCommand>& ZdbCommands() {
    return Registry();
}

TZdbCommandRegistration::TZdbCommandRegistration(TZdbCommand command) {
    auto& commands = Registry();
    auto at = std::lower_bound(
        commands.begin(), commands.end(), command,
        [](const TZdbCommand& a, const TZdbCommand& b) { return a.Name < b.Name; });
    commands.insert(at, std::move(command));
}
