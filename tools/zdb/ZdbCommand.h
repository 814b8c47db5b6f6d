#pragma once
// The subcommands of zdb. Each lives in its own file and registers itself with a static
// TZdbCommandRegistration, so adding a command touches no other file.
//
// Exit status, as the sqlite3 shell: 0 success, 1 an engine (or file) error, 2 a usage error.
// Errors go to standard error as "zdb: <message>".
#include <stdexcept>
#include <string>
#include <vector>

class TZdbArguments;

// A wrong command line: reported with the usage text, exit status 2.
class EZdbUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure that is neither an engine error nor a usage error (exit status 1).
class EZdbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TZdbCommand {
    std::string Name;
    std::string Usage;   // the arguments after the command name
    std::string Summary; // one line
    // Runs the command; returns the exit status. Errors are thrown.
    int (*Run)(TZdbArguments& arguments);
};

// Commands in name order.
const std::vector<TZdbCommand>& ZdbCommands();

struct TZdbCommandRegistration {
    explicit TZdbCommandRegistration(TZdbCommand command);
};
