// zdb: the command-line tool for database files. "zdb [--wait SECONDS] [--multi-user] COMMAND
// ARGUMENTS"; "zdb help" lists the commands. The two global options may also follow the command.
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryManager.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbOpen.h"

#include <cstdlib>
#include <iostream>

namespace {

// Usage errors exit with 2, engine and other errors with 1, help with 0; otherwise the command's
// own result is the exit code.
constexpr int ExitEngineError = 1;
constexpr int ExitUsage = 2;

void PrintUsage(std::ostream& out) {
    out << "usage: zdb [--wait SECONDS] [--multi-user] COMMAND [ARGUMENTS]\n\n"
           "  --wait SECONDS  retry for that long while another process holds the file\n"
           "  --multi-user    open the file in multi-user mode to write (import, export)\n"
           "\ncommands:\n";
    // Commands are listed in the order ZdbCommands gives them.
    for (const TZdbCommand& c : ZdbCommands())
        out << "  " << c.Name << ' ' << c.Usage << "\n      " << c.Summary << '\n';
}

const TZdbCommand* FindCommand(const std::string& name) {
    for (const TZdbCommand& c : ZdbCommands())
        if (c.Name == name) return &c;
    return nullptr;
}

// Takes the global options out of the words (up to "--").
void TakeGlobalOptions(std::vector<std::string>& words) {
    TZdbOpenOptions& options = ZdbOpenOptions();
    // Scans only up to "--", so words after it stay for the command. Erasing keeps i in place:
    // "export --wait 5 x" becomes "export x" with WaitSeconds 5.
    for (size_t i = 0; i < words.size() && words[i] != "--";) {
        if (words[i] == "--multi-user") {
            options.MultiUser = true;
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (words[i] == "--wait") {
            char* end = nullptr;
            // With no value after --wait, end stays null and the value is -1, so it is a usage
            // error; "abc" leaves end on its first character. NaN fails the range test because
            // every comparison with it is false.
            const double seconds =
                i + 1 < words.size() ? std::strtod(words[i + 1].c_str(), &end) : -1;
            if (end == nullptr || *end != '\0' || !(seconds >= 0 && seconds <= 86400))
                throw EZdbUsage("--wait needs a number of seconds from 0 to 86400");
            options.WaitSeconds = seconds;
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(i),
                        words.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        } else {
            ++i;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // The program name is left out.
    std::vector<std::string> words(argv + 1, argv + argc);
    try {
        TakeGlobalOptions(words);
    } catch (const EZdbUsage& e) {
        std::cerr << "zdb: " << e.what() << '\n';
        PrintUsage(std::cerr);
        return ExitUsage;
    }
    // No command: usage on the error stream and exit code 2.
    if (words.empty()) {
        PrintUsage(std::cerr);
        return ExitUsage;
    }
    // Help goes to the standard output and exits with 0.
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
        // The command gets the words after its name; a usage error prints the message and the
        // command's usage line.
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
