// zdb: the command-line tool for database files. "zdb COMMAND ARGUMENTS"; "zdb help" lists the
// commands.
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryManager.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbCommand.h"

#include <iostream>

namespace {

constexpr int ExitEngineError = 1;
constexpr int ExitUsage = 2;

void PrintUsage(std::ostream& out) {
    out << "usage: zdb COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const TZdbCommand& c : ZdbCommands())
        out << "  " << c.Name << ' ' << c.Usage << "\n      " << c.Summary << '\n';
}

const TZdbCommand* FindCommand(const std::string& name) {
    for (const TZdbCommand& c : ZdbCommands())
        if (c.Name == name) return &c;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        PrintUsage(std::cerr);
        return ExitUsage;
    }
    if (words[0] == "help" || words[0] == "--help" || words[0] == "-h") {
        PrintUsage(std::cout);
        return 0;
    }
    const TZdbCommand* command = FindCommand(words[0]);
    if (!command) {
        std::cerr << "zdb: unknown command '" << words[0] << "'\n";
        PrintUsage(std::cerr);
        return ExitUsage;
    }
    try {
        TZdbArguments arguments(std::vector<std::string>(words.begin() + 1, words.end()));
        return command->Run(arguments);
    } catch (const EZdbUsage& e) {
        std::cerr << "zdb: " << e.what() << "\nusage: zdb " << command->Name << ' '
                  << command->Usage << '\n';
        return ExitUsage;
    } catch (const std::bad_alloc&) {
        // An allocation no engine call guarded is reported as the engine reports its own.
        try {
            ZDBOutOfMemory();
        } catch (const EZDBException& e) {
            std::cerr << "zdb: " << e.what() << '\n';
        }
        return ExitEngineError;
    } catch (const std::exception& e) {
        // Engine errors print their whole message, native error included.
        std::cerr << "zdb: " << e.what() << '\n';
        return ExitEngineError;
    }
}
